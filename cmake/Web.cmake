# The page, build-web/potoran.html: the program cross-built with emscripten (configured with
# emcmake), its WebAssembly, script and map files in one file. The host build named by
# POTORAN_HOST_BUILD supplies what host tools make: the fonts' source and sjislit, which gives the
# program's texts the Windows-31J bytes GCC's -fexec-charset gives them in the desktop build.

set(POTORAN_HOST_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH
  "The host build holding sjislit and generated/font_data.cpp (target web_host_tools)")
set(_host_sjislit ${POTORAN_HOST_BUILD}/sjislit)
set(_host_font ${POTORAN_HOST_BUILD}/generated/font_data.cpp)
foreach(_made ${_host_sjislit} ${_host_font})
  if(NOT EXISTS ${_made})
    message(FATAL_ERROR "${_made} not found: build the target web_host_tools in "
      "${POTORAN_HOST_BUILD} first (scripts/web.sh does).")
  endif()
endforeach()

set(_web_sources ${POTORAN_MACHINE_SOURCES} ${POTORAN_PROGRAM_SOURCES}
  platform/backends/web_backend.cpp app/main_web.cpp)
file(GLOB _web_headers RELATIVE ${CMAKE_SOURCE_DIR} CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/app/*.h ${CMAKE_SOURCE_DIR}/platform/*.h
  ${CMAKE_SOURCE_DIR}/platform/backends/web_backend.h ${CMAKE_SOURCE_DIR}/ui/*.h
  ${CMAKE_SOURCE_DIR}/simulation/*.h ${CMAKE_SOURCE_DIR}/graph/*.h
  ${CMAKE_SOURCE_DIR}/analysis/*.h)

# Every source and header, rewritten into w31j/ under the same name; the program is compiled from
# there only, so that no unconverted text reaches it.
set(_w31j ${CMAKE_BINARY_DIR}/w31j)
set(_converted)
foreach(_file ${_web_sources} ${_web_headers} generated/font_data.cpp)
  if(_file STREQUAL generated/font_data.cpp)
    set(_in ${_host_font})
  else()
    set(_in ${CMAKE_SOURCE_DIR}/${_file})
  endif()
  set(_out ${_w31j}/${_file})
  get_filename_component(_dir ${_out} DIRECTORY)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND ${_host_sjislit} ${_in} ${_out}
    DEPENDS ${_in} ${_host_sjislit}
    COMMENT "Windows-31J texts: ${_file}"
    VERBATIM)
  list(APPEND _converted ${_out})
endforeach()

add_executable(potoran_web ${_converted})
set_target_properties(potoran_web PROPERTIES OUTPUT_NAME potoran SUFFIX .js)
target_include_directories(potoran_web PRIVATE ${_w31j})
target_compile_options(potoran_web PRIVATE -fexceptions)
# The program's waits and polls hand control back to the browser (Asyncify); the map files live
# in the in-memory file system's current directory, where the program opens them.
set(_web_link
  -fexceptions -sASYNCIFY -sASYNCIFY_IMPORTS=[potoranWait] -sASYNCIFY_STACK_SIZE=65536
  -sSINGLE_FILE=1 -sENVIRONMENT=web -sINITIAL_MEMORY=33554432 -sEXIT_RUNTIME=0
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/platform/backends/web_backend.js"
  "SHELL:--embed-file ${CMAKE_SOURCE_DIR}/data/TIzu.SAT@/TIzu.SAT"
  "SHELL:--embed-file ${CMAKE_SOURCE_DIR}/data/TIzu.RGB@/TIzu.RGB")
target_link_options(potoran_web PRIVATE ${_web_link})
set_property(TARGET potoran_web APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_SOURCE_DIR}/data/TIzu.SAT ${CMAKE_SOURCE_DIR}/data/TIzu.RGB
  ${CMAKE_SOURCE_DIR}/platform/backends/web_backend.js)

# The page around the script: the page's scripts and styles inlined, its policy hashing them.
set(POTORAN_PAGE_TOOL ${CMAKE_SOURCE_DIR}/tools/webpage/build_page.py)
set(_page ${CMAKE_BINARY_DIR}/potoran.html)
add_custom_command(OUTPUT ${_page}
  COMMAND /usr/bin/python3 ${POTORAN_PAGE_TOOL} ${CMAKE_SOURCE_DIR}/web/page.html ${_page}
    potoran.js=$<TARGET_FILE:potoran_web>
  DEPENDS potoran_web ${CMAKE_SOURCE_DIR}/web/page.html ${CMAKE_SOURCE_DIR}/web/page.js
    ${POTORAN_PAGE_TOOL}
  COMMENT "The one-file page potoran.html"
  VERBATIM)
add_custom_target(web_page ALL DEPENDS ${_page})

include(cmake/WebClass.cmake)
