# The page, build-web/potoran.html: the program cross-built with emscripten (configured with
# emcmake), its WebAssembly, script and map files in one file. The host build named by
# POTORAN_HOST_BUILD supplies what host tools make: the fonts' source and sjislit, which gives the
# program's texts the Windows-31J bytes GCC's -fexec-charset gives them in the desktop build.

set(POTORAN_HOST_BUILD ${CMAKE_SOURCE_DIR}/build CACHE PATH
  "The host build holding sjislit and generated/font_data.cpp (target web_host_tools)")
set(_host_sjislit ${POTORAN_HOST_BUILD}/sjislit)
set(_host_font ${POTORAN_HOST_BUILD}/generated/font_data.cpp)
set(_host_icons ${POTORAN_HOST_BUILD}/generated/web-icons)
foreach(_made ${_host_sjislit} ${_host_font} ${_host_icons}/icon-32.png)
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
# in the in-memory file system's current directory, where the program opens them. The record, the
# questions, a saved lesson and its restoring, which the page asks for while the program waits,
# are written without waiting, so they are left out of Asyncify's rewriting (which would only make
# it larger).
set(_web_link
  -fexceptions -sASYNCIFY -sASYNCIFY_IMPORTS=[potoranWait]
  -sASYNCIFY_REMOVE=["potoranRecord*","potoranQuestions*","unit_questions::*","potoranSaveLesson","potoranLessonBuffer","potoranRestore*","potoranOnTitleScreen"]
  -sASYNCIFY_STACK_SIZE=65536
  -sSINGLE_FILE=1 -sENVIRONMENT=web -sINITIAL_MEMORY=33554432 -sEXIT_RUNTIME=0
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/platform/backends/web_backend.js"
  "SHELL:--embed-file ${CMAKE_SOURCE_DIR}/data/TIzu.SAT@/TIzu.SAT"
  "SHELL:--embed-file ${CMAKE_SOURCE_DIR}/data/TIzu.RGB@/TIzu.RGB")
target_link_options(potoran_web PRIVATE ${_web_link})
set_property(TARGET potoran_web APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_SOURCE_DIR}/data/TIzu.SAT ${CMAKE_SOURCE_DIR}/data/TIzu.RGB
  ${CMAKE_SOURCE_DIR}/platform/backends/web_backend.js)

# The back end's page side beside the library: one script a concern, inlined into the page
# (web_host.js puts them together), and the page's own scripts in web/.
set(POTORAN_HOST_SCRIPTS web_waits.js web_sound.js web_screen.js web_pointer.js web_keys.js
  web_host.js)
set(POTORAN_PAGE_SCRIPTS layout.js questions_check.js questions_sheet.js questions.js handin.js settings.js
  live.js furigana.js device_check.js lesson_keep.js page.js questions.css)
set(_host_args)
set(_page_inputs)
foreach(_script ${POTORAN_HOST_SCRIPTS})
  list(APPEND _host_args ${_script}=${CMAKE_SOURCE_DIR}/platform/backends/${_script})
  list(APPEND _page_inputs ${CMAKE_SOURCE_DIR}/platform/backends/${_script})
endforeach()
foreach(_script ${POTORAN_PAGE_SCRIPTS})
  list(APPEND _page_inputs ${CMAKE_SOURCE_DIR}/web/${_script})
endforeach()

# The page around the script: the page's scripts and styles inlined, its policy hashing them.
# The site's index.html is the same page with the script that registers the site's service
# worker (site.js); the one-file page, which may be served alone, leaves it out.
set(POTORAN_PAGE_TOOL ${CMAKE_SOURCE_DIR}/tools/webpage/build_page.py)
set(_page ${CMAKE_BINARY_DIR}/potoran.html)
set(_site_page ${CMAKE_BINARY_DIR}/site-index.html)
foreach(_which page site)
  if(_which STREQUAL page)
    set(_out ${_page})
    set(_site_arg site.js=)
    set(_what "The one-file page potoran.html")
  else()
    set(_out ${_site_page})
    set(_site_arg site.js=${CMAKE_SOURCE_DIR}/web/site.js)
    set(_what "The site's page index.html")
  endif()
  add_custom_command(OUTPUT ${_out}
    COMMAND /usr/bin/python3 ${POTORAN_PAGE_TOOL} ${CMAKE_SOURCE_DIR}/web/page.html ${_out}
      potoran.js=$<TARGET_FILE:potoran_web> icon-32.png=${_host_icons}/icon-32.png ${_host_args}
      ${_site_arg}
    DEPENDS potoran_web ${CMAKE_SOURCE_DIR}/web/page.html ${_page_inputs}
      ${CMAKE_SOURCE_DIR}/web/site.js ${_host_icons}/icon-32.png ${POTORAN_PAGE_TOOL}
    COMMENT "${_what}"
    VERBATIM)
endforeach()
add_custom_target(web_page ALL DEPENDS ${_page} ${_site_page})

include(cmake/WebClass.cmake)

# The site, build-web/site/: the same page as index.html, the manifest, the icons, every page
# that joins with
#   set_property(GLOBAL APPEND PROPERTY POTORAN_SITE_FILES "<built file>|<name in the site>")
# from a rule of this directory, and the service worker that keeps them all. Made once every
# page has joined: at the end of the configuration.
set_property(GLOBAL APPEND PROPERTY POTORAN_SITE_FILES
  "${_site_page}|index.html" "${CMAKE_SOURCE_DIR}/web/manifest.webmanifest|manifest.webmanifest")
foreach(_icon icon-192.png icon-512.png icon-maskable-512.png apple-touch-icon.png)
  set_property(GLOBAL APPEND PROPERTY POTORAN_SITE_FILES "${_host_icons}/${_icon}|${_icon}")
endforeach()

function(potoran_web_site)
  get_property(_entries GLOBAL PROPERTY POTORAN_SITE_FILES)
  set(_tool ${CMAKE_SOURCE_DIR}/tools/webpage/build_site.py)
  set(_args)
  set(_files)
  foreach(_entry ${_entries})
    string(REPLACE "|" ";" _pair "${_entry}")
    list(GET _pair 0 _file)
    list(GET _pair 1 _name)
    list(APPEND _args "${_name}=${_file}")
    list(APPEND _files ${_file})
  endforeach()
  set(_site ${CMAKE_BINARY_DIR}/site)
  add_custom_command(OUTPUT ${_site}/sw.js
    COMMAND /usr/bin/python3 ${_tool} ${_site} ${CMAKE_SOURCE_DIR}/web/sw.js ${_args}
    DEPENDS ${_files} ${_tool} ${CMAKE_SOURCE_DIR}/web/sw.js
    COMMENT "The site folder site/"
    VERBATIM)
  add_custom_target(web_site ALL DEPENDS ${_site}/sw.js)
  # The page is made by web_page's rule alone: two targets running it side by side (a parallel
  # build) would both write it. So is every page that joins with a target of its own, named in
  #   set_property(GLOBAL APPEND PROPERTY POTORAN_SITE_TARGETS <target>)
  get_property(_targets GLOBAL PROPERTY POTORAN_SITE_TARGETS)
  add_dependencies(web_site web_page ${_targets})
endfunction()
cmake_language(DEFER CALL potoran_web_site)

include(${CMAKE_SOURCE_DIR}/cmake/WebGuide.cmake)
include(${CMAKE_SOURCE_DIR}/cmake/WebCheck.cmake)
