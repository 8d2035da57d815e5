# The class view, potoran-class.html: the teacher's page that reads the pupils' records. Its
# scripts and style are inlined by the page tool, so it works from a file and offline; it joins
# the site as class.html.
set(_class_page ${CMAKE_BINARY_DIR}/potoran-class.html)
set(_class_sources web/class.html web/class.css web/class_record.js web/class_dom.js
  web/class_model.js web/class_values.js web/class_graph.js web/class_plot.js web/class_law.js web/class_eew.js
  web/class_questions.js web/class_answers.js web/class_table.js
  web/class_reflections.js web/class_intake.js web/class_export.js web/furigana.js web/class.js)
list(TRANSFORM _class_sources PREPEND ${CMAKE_SOURCE_DIR}/)
add_custom_command(OUTPUT ${_class_page}
  COMMAND /usr/bin/python3 ${POTORAN_PAGE_TOOL} ${CMAKE_SOURCE_DIR}/web/class.html ${_class_page}
  DEPENDS ${_class_sources} ${POTORAN_PAGE_TOOL}
  COMMENT "The class view potoran-class.html"
  VERBATIM)
add_custom_target(class_page ALL DEPENDS ${_class_page})
set_property(GLOBAL APPEND PROPERTY POTORAN_SITE_FILES "${_class_page}|class.html")
# The site's rule waits for this target instead of making the page a second time beside it.
set_property(GLOBAL APPEND PROPERTY POTORAN_SITE_TARGETS class_page)
