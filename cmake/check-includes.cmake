# cmake -DLIST=FILE -DSTAMP=FILE -P check-includes.cmake: the include-view
# rule that a view cannot keep by itself. A quoted include is looked up
# beside the including file before any include root, so "../dos/dosfile.h"
# would reach a board that the file's view leaves out; an absolute path
# would reach anything. Every file named in LIST (one path a line) is read,
# and an include of a path with a ".." part or a leading "/" fails the
# build. On success STAMP is written.
file(STRINGS ${LIST} files)
set(bad)
foreach(source ${files})
  file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" path "${line}")
    if(path MATCHES "(^|/)\\.\\.(/|$)" OR path MATCHES "^/")
      file(RELATIVE_PATH shown ${CMAKE_CURRENT_LIST_DIR}/.. ${source})
      list(APPEND bad "  ${shown}: #include \"${path}\"")
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n" lines)
  message(FATAL_ERROR "An include by a relative or absolute path goes round the boards' "
    "include views; name the board instead (\"dos/dosfile.h\"):\n${lines}")
endif()
file(TOUCH ${STAMP})
