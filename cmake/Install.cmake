# Installing and packaging: the program, its map files in share/potoran (the program reads them
# from its current directory, where the desktop entry starts it), the notices in
# share/doc/potoran, the desktop entry and the icons (drawn at build time by tools/icongen), and
# the Debian package (cpack -G DEB in the build folder, prefix /usr).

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

install(TARGETS potoran RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_potoran_root}/data/TIzu.SAT ${_potoran_root}/data/TIzu.RGB
  DESTINATION ${CMAKE_INSTALL_DATADIR}/potoran)
install(FILES ${_potoran_root}/data/FONTS-COPYRIGHT.txt ${_potoran_root}/data/MAP-SOURCES.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${_potoran_root}/data/map/README.txt ${_potoran_root}/data/map/COPYING
  ${_potoran_root}/data/map/COPYING.LESSER
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/map)
foreach(_size ${_potoran_icon_sizes})
  install(FILES ${_potoran_icon_dir}/${_size}x${_size}/apps/potoran.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
endforeach()

# The desktop entry names the data folder where the program runs, so it is written at install
# time for the prefix installed to (cmake --install --prefix, or the package's /usr, which the
# DEB generator installs to under DESTDIR).
install(CODE "
  set(_potoran_entry_template [[${_potoran_root}/packaging/potoran.desktop.in]])
  set(_potoran_entry [[${CMAKE_BINARY_DIR}/generated/desktop/potoran.desktop]])
  set(_potoran_datadir [[${CMAKE_INSTALL_DATADIR}]])
")
install(CODE [[
  if(IS_ABSOLUTE "${_potoran_datadir}")
    set(_potoran_share "${_potoran_datadir}")
  else()
    set(_potoran_share "${CMAKE_INSTALL_PREFIX}/${_potoran_datadir}")
  endif()
  set(POTORAN_DATA_FOLDER "${_potoran_share}/potoran")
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
