# How the Windows build links the programs of the PC, included by
# platform/CMakeLists.txt once the platform library (the same PC and DOS,
# the Win32 host and the Windows console display) is defined.

# menutools_program(TARGET LIBRARIES...): a program of the PC, linked
# statically (the toolchain's -static), needing no DLL but the system's.
# The PE header's time stamp is left 0, not the link's time, so that two
# builds of the same sources make the same program.
function(menutools_program target)
  target_link_libraries(${target} PRIVATE ${ARGN} platform)
  target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp)
  menutools_check_imports(${target})
endfunction()

# menutools_start_order(TARGET FILE): the Linux link's layout of a start
# (platform/CMakeLists.txt); nothing here.
function(menutools_start_order target file)
endfunction()

set(MENUTOOLS_PLATFORM_INCLUDES ${MENUTOOLS_VIEW_programs} PARENT_SCOPE)
set(MENUTOOLS_TEST_INCLUDES ${MENUTOOLS_VIEW_tests} PARENT_SCOPE)
