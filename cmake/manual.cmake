# menutools_install_manual(PAGE COMPONENT): installs the manual page PAGE
# (troff, in the current source folder): as it is under the manual folder,
# or in the Windows build as plain text (NAME-manual.txt, CRLF line ends)
# beside the programs. The text's name is not NAME.TXT, which the viewer
# named NAME dumps its document to.
function(menutools_install_manual page component)
  if(WIN32)
    get_filename_component(name ${page} NAME_WE)
    set(text ${CMAKE_CURRENT_BINARY_DIR}/${name}-manual.txt)
    add_custom_command(OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_CURRENT_SOURCE_DIR}/${page} -DOUT=${text}
              -P ${PROJECT_SOURCE_DIR}/cmake/render-manual.cmake
      DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/render-manual.cmake
      COMMENT "Rendering the manual page ${page} as text")
    add_custom_target(${name}_manual ALL DEPENDS ${text})
    install(FILES ${text} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  else()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endif()
endfunction()
