# Installing and packaging: the program, its map files in share/potoran (the program reads them
# from its current directory, where the desktop entry starts it), the notices, the copyright file
# and the changelog in share/doc/potoran, the manual page, the desktop entry and the icons (drawn
# at build time by tools/icongen), and the Debian package (cpack -G DEB in the build folder,
# prefix /usr; scripts/package.sh builds only what it holds).

if(POTORAN_FUZZ OR NOT TARGET potoran)
  return()
endif()

include(GNUInstallDirs)
get_filename_component(_potoran_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The icons, from the title's own lettering.
add_executable(potoran-icongen ${_potoran_root}/tools/icongen/icongen.cpp)
target_link_libraries(potoran-icongen PRIVATE program PNG::PNG)

set(_potoran_icon_dir ${CMAKE_BINARY_DIR}/generated/icons)
set(_potoran_icon_sizes 48 128 256)
set(_potoran_icons)
foreach(_size ${_potoran_icon_sizes})
  list(APPEND _potoran_icons ${_potoran_icon_dir}/${_size}x${_size}/apps/potoran.png)
endforeach()
add_custom_command(OUTPUT ${_potoran_icons}
  COMMAND potoran-icongen ${_potoran_icon_dir}
  DEPENDS potoran-icongen
  COMMENT "Drawing the desktop icons"
  VERBATIM)
add_custom_target(potoran-icons ALL DEPENDS ${_potoran_icons})

# The site's icons (the page's cross build takes them from here, as it takes the fonts).
set(_potoran_web_icon_dir ${CMAKE_BINARY_DIR}/generated/web-icons)
set(POTORAN_WEB_ICON_NAMES icon-32.png icon-192.png icon-512.png icon-maskable-512.png
  apple-touch-icon.png)
list(TRANSFORM POTORAN_WEB_ICON_NAMES PREPEND ${_potoran_web_icon_dir}/ OUTPUT_VARIABLE _potoran_web_icons)
add_custom_command(OUTPUT ${_potoran_web_icons}
  COMMAND potoran-icongen --web ${_potoran_web_icon_dir}
  DEPENDS potoran-icongen
  COMMENT "Drawing the site's icons"
  VERBATIM)
add_custom_target(potoran-web-icons ALL DEPENDS ${_potoran_web_icons})
add_dependencies(web_host_tools potoran-web-icons)

# The changelog and the manual page, compressed as Debian wants them: at most, with no name or
# time in the header.
set(_potoran_doc_dir ${CMAKE_BINARY_DIR}/generated/doc)
set(_potoran_changelog ${_potoran_doc_dir}/changelog.gz)
set(_potoran_manual ${_potoran_doc_dir}/potoran.1.gz)
add_custom_command(OUTPUT ${_potoran_changelog} ${_potoran_manual}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_potoran_doc_dir}
  COMMAND ${POTORAN_GZIP} -9nc ${_potoran_root}/packaging/changelog > ${_potoran_changelog}
  COMMAND ${POTORAN_GZIP} -9nc ${_potoran_root}/packaging/potoran.1 > ${_potoran_manual}
  DEPENDS ${_potoran_root}/packaging/changelog ${_potoran_root}/packaging/potoran.1
  COMMENT "Compressing the changelog and the manual page"
  VERBATIM)
add_custom_target(potoran-docs ALL DEPENDS ${_potoran_changelog} ${_potoran_manual})

install(TARGETS potoran RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_potoran_root}/data/TIzu.SAT ${_potoran_root}/data/TIzu.RGB
  DESTINATION ${CMAKE_INSTALL_DATADIR}/potoran)
install(FILES ${_potoran_root}/packaging/copyright ${_potoran_changelog}
  ${_potoran_root}/data/FONTS-COPYRIGHT.txt ${_potoran_root}/data/MAP-SOURCES.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${_potoran_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_potoran_root}/data/map/README.txt ${_potoran_root}/data/map/COPYING
  ${_potoran_root}/data/map/COPYING.LESSER
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/map)
foreach(_size ${_potoran_icon_sizes})
  install(FILES ${_potoran_icon_dir}/${_size}x${_size}/apps/potoran.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()

# The desktop entry names the data folder where the program runs, and the program by its full
# path unless it lies on the system's PATH, so it is written at install time for the prefix
# installed to (cmake --install --prefix, or the package's /usr, which the DEB generator installs
# to under DESTDIR).
install(CODE "
  set(_potoran_entry_template [[${_potoran_root}/packaging/potoran.desktop.in]])
  set(_potoran_entry [[${CMAKE_BINARY_DIR}/generated/desktop/potoran.desktop]])
  set(_potoran_datadir [[${CMAKE_INSTALL_DATADIR}]])
  set(_potoran_bindir [[${CMAKE_INSTALL_BINDIR}]])
")
install(CODE [[
  # A value's escapes in a desktop entry.
  function(_potoran_entry_string text out)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\n" "\\n" text "${text}")
    string(REPLACE "\t" "\\t" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
  endfunction()
  # A path as one argument of Exec: quoted when it holds a character the launcher reserves, with
  # the quoting's own escapes, then a value's.
  function(_potoran_exec_argument path out)
    string(REPLACE "%" "%%" arg "${path}")
    if(arg MATCHES "[ \t\n\"'\\<>~|&;$*?#()`]")
      string(REPLACE "\\" "\\\\" arg "${arg}")
      string(REPLACE "\"" "\\\"" arg "${arg}")
      string(REPLACE "`" "\\`" arg "${arg}")
      string(REPLACE "$" "\\$" arg "${arg}")
      set(arg "\"${arg}\"")
    endif()
    _potoran_entry_string("${arg}" arg)
    set(${out} "${arg}" PARENT_SCOPE)
  endfunction()
  function(_potoran_under_prefix dir out)
    if(IS_ABSOLUTE "${dir}")
      set(path "${dir}")
    else()
      set(path "${CMAKE_INSTALL_PREFIX}/${dir}")
    endif()
    cmake_path(NORMAL_PATH path)
    string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
    set(${out} "${path}" PARENT_SCOPE)
  endfunction()

  _potoran_under_prefix("${_potoran_datadir}" _potoran_share)
  _potoran_under_prefix("${_potoran_bindir}" _potoran_bin)
  _potoran_entry_string("${_potoran_share}/potoran" POTORAN_DATA_FOLDER)
  if(_potoran_bin STREQUAL "/usr/bin" OR _potoran_bin STREQUAL "/usr/local/bin")
    set(POTORAN_EXEC potoran)
  else()
    _potoran_exec_argument("${_potoran_bin}/potoran" POTORAN_EXEC)
  endif()
  configure_file("${_potoran_entry_template}" "${_potoran_entry}" @ONLY)
  file(INSTALL DESTINATION "${_potoran_share}/applications" TYPE FILE FILES "${_potoran_entry}")
]])

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME potoran)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Potoran team")
set(CPACK_PACKAGE_CONTACT "Potoran team <potoran-team@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "real-time earthquake simulation for junior-high-school earth science")
set(CPACK_PACKAGE_DESCRIPTION
  "The pupil sets off an earthquake in a cross-section of central Japan,
watches the P and S waves reach five stations, plots the arrival times on a
distance-time graph, draws the travel-time lines and reads the P-S time and
the wave speeds off them. The program's texts are in Japanese; it starts
from the desktop menu (Education).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/_CPack_Packages/")
include(CPack)
