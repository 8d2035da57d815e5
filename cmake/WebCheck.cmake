# The device check, build-web/check.html, for a plain browser: the page's own check
# (web/device_check.js) with the page's fit rule (web_screen.js), in the site as check.html.
set(_check ${CMAKE_BINARY_DIR}/check.html)
add_custom_command(OUTPUT ${_check}
  COMMAND /usr/bin/python3 ${POTORAN_PAGE_TOOL} ${CMAKE_SOURCE_DIR}/web/check.html ${_check}
    web_screen.js=${CMAKE_SOURCE_DIR}/platform/backends/web_screen.js
  DEPENDS ${CMAKE_SOURCE_DIR}/web/check.html ${CMAKE_SOURCE_DIR}/web/check.css
    ${CMAKE_SOURCE_DIR}/web/device_check.js ${CMAKE_SOURCE_DIR}/platform/backends/web_screen.js
    ${POTORAN_PAGE_TOOL}
  COMMENT "The device check check.html"
  VERBATIM)
add_custom_target(check_page ALL DEPENDS ${_check})
set_property(GLOBAL APPEND PROPERTY POTORAN_SITE_FILES "${_check}|check.html")
set_property(GLOBAL APPEND PROPERTY POTORAN_SITE_TARGETS check_page)
