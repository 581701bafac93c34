# `cpack` in the Windows build directory: one zip with lumeda.exe,
# carvolt.exe and their manual pages as plain text (CRLF line ends, for
# Notepad and the like). Included by the top-level CMakeLists.txt.
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX "")
set(CPACK_PACKAGE_FILE_NAME "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows-x86_64")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
# The programs stripped (each installed file is stripped as it is installed,
# and the viewer is stamped again after that, as `cmake --install --strip`
# does).
set(CPACK_STRIP_FILES ON)
# The zip made again in name order, with the commit's time and no builder's
# user or time zone in it (cmake/reproducible-zip.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/reproducible-zip.cmake)
# The README and the per-user installer beside the zip (cmake/windows-installer.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/windows-installer.cmake)
