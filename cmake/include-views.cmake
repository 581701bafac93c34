# The boards of platform/ as the build keeps them: each library compiles
# against an include root of its own, ${CMAKE_BINARY_DIR}/include-view/NAME,
# which holds links to the boards it may reach and to nothing else. An
# include names its board ("dos/dosfile.h", "pc/video.h"); an include of a
# board that is not in the view is "file not found". Within its own folder a
# file includes its neighbours by name alone.

# menutools_include_view(NAME BOARDS...): makes the view NAME at configure
# time and sets MENUTOOLS_VIEW_<NAME> to its root. A board is a folder of
# platform/; "host" is the host's interface (host/*.h) alone, "host/posix"
# or "host/win32" one host's own folder besides.
function(menutools_include_view name)
  set(root ${CMAKE_BINARY_DIR}/include-view/${name})
  set(platform ${PROJECT_SOURCE_DIR}/platform)
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(board ${ARGN})
    if(board STREQUAL "host")
      file(MAKE_DIRECTORY ${root}/host)
      file(GLOB headers CONFIGURE_DEPENDS ${platform}/host/*.h)
      foreach(header ${headers})
        get_filename_component(file ${header} NAME)
        file(CREATE_LINK ${header} ${root}/host/${file} SYMBOLIC)
      endforeach()
    else()
      file(CREATE_LINK ${platform}/${board} ${root}/${board} SYMBOLIC)
    endif()
  endforeach()
  set(MENUTOOLS_VIEW_${name} ${root} PARENT_SCOPE)
endfunction()

# The view of the program code (viewer/, upgrade/, conlib/) and the build
# tools: the PC, its DOS and the program's runtime, and the host interface
# their headers name.
macro(menutools_program_view)
  menutools_include_view(programs host pc dos rt)
endmacro()
