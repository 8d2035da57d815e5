# The teacher's guide, build-web/guide.html: one self-contained page beside potoran.html (which
# links to it) and in the site, with Debian's QR code generator inlined for the address part.
set(POTORAN_QRCODE_JS /usr/share/nodejs/qrcode-generator/qrcode.js CACHE FILEPATH
  "qrcode.js of Debian's node-qrcode-generator, inlined into the guide")
if(NOT EXISTS ${POTORAN_QRCODE_JS})
  message(FATAL_ERROR "${POTORAN_QRCODE_JS} not found: install node-qrcode-generator "
    "(scripts/setup.sh does).")
endif()
set(_guide ${CMAKE_BINARY_DIR}/guide.html)
add_custom_command(OUTPUT ${_guide}
  COMMAND /usr/bin/python3 ${POTORAN_PAGE_TOOL} ${CMAKE_SOURCE_DIR}/web/guide.html ${_guide}
    qrcode.js=${POTORAN_QRCODE_JS}
  DEPENDS ${CMAKE_SOURCE_DIR}/web/guide.html ${CMAKE_SOURCE_DIR}/web/guide.css
    ${CMAKE_SOURCE_DIR}/web/guide.js ${POTORAN_QRCODE_JS} ${POTORAN_PAGE_TOOL}
    # The readings for the worksheets.
    ${CMAKE_SOURCE_DIR}/web/furigana.js ${CMAKE_SOURCE_DIR}/web/guide_furigana.js
  COMMENT "The teacher's guide guide.html"
  VERBATIM)
add_custom_target(web_guide ALL DEPENDS ${_guide})
set_property(GLOBAL APPEND PROPERTY POTORAN_SITE_FILES "${_guide}|guide.html")
set_property(GLOBAL APPEND PROPERTY POTORAN_SITE_TARGETS web_guide)
