# cmake -DTEMPLATE=page.html -DSCRIPT=potoran.js -DOUTPUT=potoran.html -P WebPage.cmake
# Puts the script (with its WebAssembly inside) into the page in place of the line
# <!--POTORAN-SCRIPT-->.
file(READ ${TEMPLATE} _page)
file(READ ${SCRIPT} _script)
string(FIND "${_script}" "</script" _closing)
if(NOT _closing EQUAL -1)
  message(FATAL_ERROR "${SCRIPT} holds </script and cannot stand inside the page")
endif()
string(FIND "${_page}" "<!--POTORAN-SCRIPT-->" _at)
if(_at EQUAL -1)
  message(FATAL_ERROR "${TEMPLATE} has no <!--POTORAN-SCRIPT--> line")
endif()
string(REPLACE "<!--POTORAN-SCRIPT-->" "<script>\n${_script}\n</script>" _page "${_page}")
file(WRITE ${OUTPUT}.part "${_page}")
file(RENAME ${OUTPUT}.part ${OUTPUT})
