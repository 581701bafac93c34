# menutools_windows_resources(TARGET DESCRIPTION): gives the Windows program
# TARGET its resources: an icon drawn at build time by mkicon in the
# program's own look, an application manifest (cmake/windows/
# program.manifest.in: asInvoker, Windows 7 to 11, long paths, the UTF-8
# code page) and its version information (the release, the build's
# revision, the maker as the programs name it). After each link the
# resources are read back from the executable and checked
# (cmake/check-resources.cmake).
set(MENUTOOLS_RESOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/windows)
function(menutools_windows_resources target description)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(RES_NAME ${target})
  set(RES_DESCRIPTION "${description}")
  set(RES_COMPANY "Tarnwick Software Guild")
  set(RES_PRODUCT "The Quilmarn System")
  set(RES_VERSION_DOTS "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.0.0")
  set(RES_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},0,0")
  set(RES_VERSION_TEXT "${PROJECT_VERSION}")
  if(MENUTOOLS_BUILD)
    set(RES_VERSION_TEXT "${PROJECT_VERSION} (build ${MENUTOOLS_BUILD})")
  endif()
  set(RES_ICON ${dir}/${target}.ico)
  set(RES_MANIFEST ${dir}/${target}.manifest)
  configure_file(${MENUTOOLS_RESOURCE_DIR}/program.manifest.in ${RES_MANIFEST} @ONLY)
  configure_file(${MENUTOOLS_RESOURCE_DIR}/program.rc.in ${dir}/${target}.rc @ONLY)
  add_custom_command(OUTPUT ${RES_ICON}
    COMMAND mkicon ${target} ${RES_ICON}
    DEPENDS mkicon
    COMMENT "Drawing ${target}'s icon" VERBATIM)
  add_custom_target(${target}_icon DEPENDS ${RES_ICON})
  add_dependencies(${target} ${target}_icon)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS "${RES_ICON};${RES_MANIFEST}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DWINDRES=${CMAKE_RC_COMPILER} -DOBJCOPY=${MINGW_OBJCOPY} -DEXE=$<TARGET_FILE:${target}>
                    "-DDESCRIPTION=${description}" "-DVERSION=${RES_VERSION_TEXT}"
            -P ${PROJECT_SOURCE_DIR}/cmake/check-resources.cmake
    COMMENT "Checking ${target}'s resources" VERBATIM)
endfunction()
