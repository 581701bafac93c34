# `cpack -G DEB`: the Debian package, by Debian's rules, included by the
# top-level CMakeLists.txt. It holds both programs, stripped, their manual
# pages compressed (cmake/manual.cmake), the release's changelog and the
# lintian overrides (cmake/debian/). The programs are linked statically, so
# the package depends on nothing.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
list(APPEND CPACK_COMPONENTS_ALL debian)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "document viewer and menu upgrade of the Quilmarn menu system")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [[
Two text-mode programs that serve the Quilmarn menu system, each on an
80 x 25 PC text screen shown in the terminal.

lumeda is a document viewer whose document lives inside its own
executable: it pages the text, exports it to a text file, imports an
edited file back and rewrites itself, so that the next run shows the new
text. It also exports and imports from a script.

carvolt is an upgrade utility that turns a release-5.0 Quilmarn menu
executable into a release-5.2 one, keeping the old menu and carrying its
titles, labels, commands and colours across: one menu at a prompt, or many
named on the command line.]])
# The control files with the modes Debian gives them.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Directories as Debian has them, whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The programs are stripped in the install that CPack runs, as
# `cmake --install --strip` strips them; lumeda's install stamps its record
# offset again after the strip and checks it (viewer/CMakeLists.txt).
set(CPACK_STRIP_FILES ON)
# The container's member modes independent of the umask (cmake/reproducible-deb.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/reproducible-deb.cmake)

# The changelog (native package: changelog.gz) and the lintian overrides,
# installed only into the package (component debian, not a plain install).
set(debian_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
menutools_gzip(${PROJECT_SOURCE_DIR}/cmake/debian/changelog ${PROJECT_BINARY_DIR}/debian/changelog.gz)
add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/debian/changelog.gz
  DESTINATION ${debian_doc} COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME}
  COMPONENT debian EXCLUDE_FROM_ALL)
