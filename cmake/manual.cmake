# menutools_gzip(SOURCE OUTPUT): OUTPUT is SOURCE compressed as Debian
# compresses manual pages and changelogs (gzip -9n: best compression, no
# file name or time in the header, so the same text gives the same bytes).
function(menutools_gzip source output)
  get_filename_component(dir ${output} DIRECTORY)
  string(REGEX REPLACE "\\.gz$" "" plain ${output})
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${plain}
    COMMAND gzip -9nf ${plain}
    DEPENDS ${source}
    COMMENT "Compressing ${output}")
endfunction()

# menutools_install_manual(PAGE COMPONENT): installs the manual page PAGE
# (troff, in the current source folder): compressed under the manual folder,
# or in the Windows build as plain text (NAME-manual.txt, CRLF line ends)
# beside the programs. The text's name is not NAME.TXT, which the viewer
# named NAME dumps its document to.
function(menutools_install_manual page component)
  get_filename_component(name ${page} NAME_WE)
  if(WIN32)
    set(text ${CMAKE_CURRENT_BINARY_DIR}/${name}-manual.txt)
    add_custom_command(OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_CURRENT_SOURCE_DIR}/${page} -DOUT=${text}
              -P ${PROJECT_SOURCE_DIR}/cmake/render-manual.cmake
      DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/render-manual.cmake
      COMMENT "Rendering the manual page ${page} as text")
    add_custom_target(${name}_manual ALL DEPENDS ${text})
    install(FILES ${text} DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  else()
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/man/${page}.gz)
    menutools_gzip(${CMAKE_CURRENT_SOURCE_DIR}/${page} ${compressed})
    add_custom_target(${name}_manual ALL DEPENDS ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endif()
endfunction()
