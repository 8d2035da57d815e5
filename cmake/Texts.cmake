# The program's texts are written in UTF-8 and compiled to Shift-JIS (Windows-31J). GCC does
# that itself (-fexec-charset=CP932); another compiler (clang) keeps narrow literals UTF-8, so
# for it every source and header of the program, its tests and benchmarks is rewritten by sjislit
# into w31j/ under the same name, as the page's cross build does, and compiled from there only.
#
# potoran_compile_rewritten(TARGET...): call after the targets are defined.

set(POTORAN_W31J ${CMAKE_BINARY_DIR}/w31j)

# The rewritten copy of source FILE (absolute) in OUT.
function(_potoran_w31j_path file out)
  cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${file}" NORMALIZE _generated)
  if(_generated)
    file(RELATIVE_PATH _rel ${CMAKE_BINARY_DIR} "${file}")
  else()
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} "${file}")
  endif()
  set(${out} ${POTORAN_W31J}/${_rel} PARENT_SCOPE)
endfunction()

function(potoran_compile_rewritten)
  file(GLOB_RECURSE _headers CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/app/*.h ${CMAKE_SOURCE_DIR}/platform/*.h ${CMAKE_SOURCE_DIR}/ui/*.h
    ${CMAKE_SOURCE_DIR}/simulation/*.h ${CMAKE_SOURCE_DIR}/graph/*.h
    ${CMAKE_SOURCE_DIR}/analysis/*.h ${CMAKE_SOURCE_DIR}/tests/*.h ${CMAKE_SOURCE_DIR}/bench/*.h)
  set(_files ${_headers})
  foreach(_target ${ARGN})
    get_target_property(_dir ${_target} SOURCE_DIR)
    get_target_property(_sources ${_target} SOURCES)
    set(_new)
    foreach(_source ${_sources})
      cmake_path(ABSOLUTE_PATH _source BASE_DIRECTORY ${_dir} NORMALIZE OUTPUT_VARIABLE _abs)
      if(_abs MATCHES "\\.(cpp|h)$")
        _potoran_w31j_path(${_abs} _copy)
        list(APPEND _new ${_copy})
        list(APPEND _files ${_abs})
      else()
        list(APPEND _new ${_abs})
      endif()
    endforeach()
    set_property(TARGET ${_target} PROPERTY SOURCES ${_new})
    foreach(_property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(_includes ${_target} ${_property})
      if(_includes)
        set(_copied)
        foreach(_include ${_includes})
          if(_include STREQUAL CMAKE_SOURCE_DIR)
            set(_include ${POTORAN_W31J})
          endif()
          list(APPEND _copied ${_include})
        endforeach()
        set_property(TARGET ${_target} PROPERTY ${_property} ${_copied})
      endif()
    endforeach()
  endforeach()

  list(REMOVE_DUPLICATES _files)
  set(_copies)
  foreach(_file ${_files})
    _potoran_w31j_path(${_file} _copy)
    get_filename_component(_copy_dir ${_copy} DIRECTORY)
    add_custom_command(OUTPUT ${_copy}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_copy_dir}
      COMMAND sjislit ${_file} ${_copy}
      DEPENDS ${_file} sjislit
      VERBATIM)
    list(APPEND _copies ${_copy})
  endforeach()
  # One target makes every copy, before any target that compiles them: the copies are used by
  # targets in several folders, and a custom command's rule belongs to its own folder.
  add_custom_target(w31j_texts DEPENDS ${_copies})
  foreach(_target ${ARGN})
    add_dependencies(${_target} w31j_texts)
  endforeach()
endfunction()
