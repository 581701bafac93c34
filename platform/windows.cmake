# The platform of the Windows build: the same PC, with the Windows console
# display (wincon/) in place of the terminal.

set(PLATFORM_SOURCES
  pc/console.cpp pc/keyboard.cpp pc/speaker.cpp pc/video.cpp
  headless/headless.cpp)
file(GLOB wincon_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/wincon/*.cpp)
list(APPEND PLATFORM_SOURCES ${wincon_sources})
set(PLATFORM_INCLUDES
  ${CMAKE_CURRENT_SOURCE_DIR}/pc ${CMAKE_CURRENT_SOURCE_DIR}/dos
  ${CMAKE_CURRENT_SOURCE_DIR}/headless ${CMAKE_CURRENT_SOURCE_DIR}/wincon)
add_library(platform STATIC ${PLATFORM_SOURCES})
target_include_directories(platform PUBLIC ${PLATFORM_INCLUDES} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})

# menutools_program(TARGET LIBRARIES...): a program of the PC, linked
# statically (the toolchain's -static), needing no DLL but the system's.
function(menutools_program target)
  target_link_libraries(${target} PRIVATE ${ARGN} platform)
  menutools_check_imports(${target})
endfunction()

set(MENUTOOLS_PLATFORM_INCLUDES ${PLATFORM_INCLUDES} PARENT_SCOPE)
