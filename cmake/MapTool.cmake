# The map strip tool (tools/maptool): makes data/TIzu.SAT and data/TIzu.RGB from the shoreline
# extract in data/map/. Defines maptool_lib, the maptool executable and the test maptool_output,
# which remakes both files and compares them with the committed ones.
#
# Run as a script (cmake -DMAPTOOL=... -DSOURCE_DIR=... -DWORK_DIR=... -P MapTool.cmake) it is
# that test.

if(CMAKE_SCRIPT_MODE_FILE)
  file(REMOVE_RECURSE ${WORK_DIR})
  file(MAKE_DIRECTORY ${WORK_DIR})
  execute_process(COMMAND ${MAPTOOL} ${SOURCE_DIR}/data/map ${WORK_DIR} RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "maptool failed: ${_rc}")
  endif()
  foreach(_file TIzu.SAT TIzu.RGB)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files
      ${WORK_DIR}/${_file} ${SOURCE_DIR}/data/${_file} RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "${_file} made from data/map differs from data/${_file}")
    endif()
  endforeach()
  return()
endif()

get_filename_component(_maptool_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(_maptool_dir ${_maptool_root}/tools/maptool)
add_library(maptool_lib STATIC
  ${_maptool_dir}/projection.cpp
  ${_maptool_dir}/shore.cpp
  ${_maptool_dir}/raster.cpp)
target_include_directories(maptool_lib PUBLIC ${_maptool_root})
# The committed files must come out byte for byte: no contracted multiply-adds.
target_compile_options(maptool_lib PRIVATE -ffp-contract=off)

add_executable(maptool ${_maptool_dir}/main.cpp)
target_link_libraries(maptool PRIVATE maptool_lib)

if(POTORAN_TESTS)
  enable_testing()
  add_test(NAME maptool_output
    COMMAND ${CMAKE_COMMAND} -DMAPTOOL=$<TARGET_FILE:maptool>
      -DSOURCE_DIR=${_maptool_root} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/maptool_output
      -P ${CMAKE_CURRENT_LIST_FILE})
endif()
