# What the Windows packages hold beyond the programs and their manuals, and
# the installer beside the zip. Included by cmake/windows-package.cmake.
#
# README.txt, for the zip and the installer: what the two programs are, how
# to start them, where the manuals are (CRLF line ends, for Notepad).
set(MENUTOOLS_README_MSI "${CPACK_PACKAGE_FILE_NAME}.msi")
configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/README.txt.in ${CMAKE_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lumeda)
# The per-user Windows Installer package, made from the zip's files each
# time CPack makes the zip (cmake/make-msi.cmake).
set(CPACK_MENUTOOLS_MSI_ICON ${CMAKE_BINARY_DIR}/viewer/lumeda-resources/lumeda.ico)
list(APPEND CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/make-msi.cmake)
