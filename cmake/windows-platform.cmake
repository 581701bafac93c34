# The platform of the Windows build, included by platform/CMakeLists.txt:
# the same PC and DOS, with the Win32 host (host/win32/) under them and the
# Windows console display (wincon/) in place of the terminal.
set(PLATFORM_PARTS pc dos host host/win32 wincon headless)
set(PLATFORM_SOURCES)
set(PLATFORM_INCLUDES)
foreach(part ${PLATFORM_PARTS})
  file(GLOB part_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${part}/*.cpp)
  list(APPEND PLATFORM_SOURCES ${part_sources})
  list(APPEND PLATFORM_INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/${part})
endforeach()
add_library(platform STATIC ${PLATFORM_SOURCES})
target_include_directories(platform PUBLIC ${PLATFORM_INCLUDES} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})

# menutools_program(TARGET LIBRARIES...): a program of the PC, linked
# statically (the toolchain's -static), needing no DLL but the system's.
function(menutools_program target)
  target_link_libraries(${target} PRIVATE ${ARGN} platform)
  menutools_check_imports(${target})
endfunction()

# menutools_start_order(TARGET FILE): the Linux link's layout of a start
# (platform/CMakeLists.txt); nothing here.
function(menutools_start_order target file)
endfunction()

set(MENUTOOLS_PLATFORM_INCLUDES ${PLATFORM_INCLUDES} PARENT_SCOPE)
