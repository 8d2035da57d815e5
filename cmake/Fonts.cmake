# The 16-dot bitmap fonts (Debian xfonts-base), converted into a C++ source at build time:
# .pcf.gz -> gzip -dc -> .pcf -> pcf2bdf -> .bdf -> bdf2cpp -> font_data.cpp.
# Sets POTORAN_FONT_SOURCE to the generated source implementing platform/font.h.

set(POTORAN_FONT_DIR /usr/share/fonts/X11/misc CACHE PATH
  "Folder holding 8x16rk.pcf.gz and jiskan16.pcf.gz")

set(_potoran_half_font 8x16rk)    # 8x16, JIS X 0201
set(_potoran_full_font jiskan16)  # 16x16, JIS X 0208

foreach(_font ${_potoran_half_font} ${_potoran_full_font})
  if(NOT EXISTS ${POTORAN_FONT_DIR}/${_font}.pcf.gz)
    message(FATAL_ERROR "Font ${POTORAN_FONT_DIR}/${_font}.pcf.gz not found. "
      "Install the Debian package xfonts-base, or set POTORAN_FONT_DIR to the folder holding it.")
  endif()
endforeach()

find_program(POTORAN_PCF2BDF pcf2bdf)
if(NOT POTORAN_PCF2BDF)
  message(FATAL_ERROR "pcf2bdf not found; install the Debian package pcf2bdf.")
endif()
find_program(POTORAN_GZIP gzip)
if(NOT POTORAN_GZIP)
  message(FATAL_ERROR "gzip not found; install the Debian package gzip.")
endif()

add_executable(bdf2cpp ${CMAKE_CURRENT_LIST_DIR}/../tools/fontgen/bdf2cpp.cpp)

set(_potoran_font_work ${CMAKE_BINARY_DIR}/generated/fonts)
file(MAKE_DIRECTORY ${_potoran_font_work})

set(_potoran_bdfs)
foreach(_font ${_potoran_half_font} ${_potoran_full_font})
  set(_gz ${POTORAN_FONT_DIR}/${_font}.pcf.gz)
  set(_pcf ${_potoran_font_work}/${_font}.pcf)
  set(_bdf ${_potoran_font_work}/${_font}.bdf)
  add_custom_command(OUTPUT ${_bdf}
    COMMAND ${POTORAN_GZIP} -dc ${_gz} > ${_pcf}
    COMMAND ${POTORAN_PCF2BDF} -o ${_bdf} ${_pcf}
    DEPENDS ${_gz}
    COMMENT "Converting ${_font}.pcf.gz to BDF"
    VERBATIM)
  list(APPEND _potoran_bdfs ${_bdf})
endforeach()

set(POTORAN_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/font_data.cpp)
add_custom_command(OUTPUT ${POTORAN_FONT_SOURCE}
  COMMAND bdf2cpp ${_potoran_bdfs} ${POTORAN_FONT_SOURCE}
  DEPENDS bdf2cpp ${_potoran_bdfs}
  COMMENT "Generating font_data.cpp from the BDF fonts"
  VERBATIM)
