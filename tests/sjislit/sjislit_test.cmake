# cmake -DSJISLIT=... -DREFERENCE=... -DREWRITTEN=... -DWORK_DIR=... -P sjislit_test.cmake
# The literals compiled from sjislit's copy print what they print compiled by GCC with the
# Windows-31J execution character set; and sources it cannot rewrite soundly are refused.
execute_process(COMMAND ${REFERENCE} OUTPUT_VARIABLE _reference RESULT_VARIABLE _rc1)
execute_process(COMMAND ${REWRITTEN} OUTPUT_VARIABLE _rewritten RESULT_VARIABLE _rc2)
if(NOT _rc1 EQUAL 0 OR NOT _rc2 EQUAL 0 OR _reference STREQUAL "")
  message(FATAL_ERROR "the literal printers failed: ${_rc1} ${_rc2}")
endif()
if(NOT _reference STREQUAL _rewritten)
  message(FATAL_ERROR "GCC with Windows-31J:\n${_reference}\nsjislit's copy:\n${_rewritten}")
endif()

file(MAKE_DIRECTORY ${WORK_DIR})
# (No semicolons: they would split the list.)
set(_refused
  "const char c = 'ア'"
  "const char* s = R\"(ア)\""
  "const char* s = \"ア\n"
  "const char* s = \"€\"")
set(_n 0)
foreach(_source IN LISTS _refused)
  math(EXPR _n "${_n} + 1")
  file(WRITE ${WORK_DIR}/refused${_n}.cpp "${_source}\n")
  execute_process(COMMAND ${SJISLIT} ${WORK_DIR}/refused${_n}.cpp ${WORK_DIR}/refused${_n}.out
    RESULT_VARIABLE _rc ERROR_VARIABLE _why)
  if(_rc EQUAL 0)
    message(FATAL_ERROR "sjislit rewrote what it cannot rewrite soundly: ${_source}")
  endif()
  message(STATUS "refused: ${_why}")
endforeach()
