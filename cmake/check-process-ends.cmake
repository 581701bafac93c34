# cmake -DLIST=FILE -DSTAMP=FILE -DTOP=DIR -P check-process-ends.cmake: the
# places where the process may end. Every end of a program on the machine
# goes through the machine's stop, so that its clean-ups run and the display
# is given back; only the runtime before the machine is on and a display
# whose terminal is gone end the process themselves. Every file named in
# LIST (one path a line) is read, and outside the files below a call of
# exit, _Exit, _exit, quick_exit, abort, ExitProcess or TerminateProcess (in
# code, not in a comment) fails the build. On success STAMP is written.
cmake_minimum_required(VERSION 3.20)
set(allowed
  platform/pc/machine.cpp             # the machine's stop
  platform/rt/cmdline.cpp             # usage errors, --help, --version
  platform/rt/power_on.cpp            # a display that cannot open
  platform/terminal/tty_control.cpp   # the terminal hung up
  platform/wincon/wincon_backend.cpp  # the console gone
)
set(call "(^|[^A-Za-z0-9_.>])(std::)?(exit|_Exit|_exit|quick_exit|abort|ExitProcess|TerminateProcess)[ \t]*\\(")
file(STRINGS ${LIST} files)
set(bad)
foreach(source ${files})
  file(RELATIVE_PATH shown ${TOP} ${source})
  if(shown IN_LIST allowed)
    continue()
  endif()
  # Lines as a list: the code's semicolons and brackets (which a list
  # would read as its own) set aside first.
  file(READ ${source} content)
  string(REPLACE ";" " " content "${content}")
  string(REPLACE "[" "(" content "${content}")
  string(REPLACE "]" ")" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  foreach(line ${lines})
    string(REGEX REPLACE "//.*" "" code "${line}")
    if(code MATCHES "${call}")
      string(STRIP "${CMAKE_MATCH_0}" text)
      list(APPEND bad "  ${shown}: ${text}")
    endif()
  endforeach()
endforeach()
if(bad)
  list(JOIN bad "\n" found)
  message(FATAL_ERROR "The process ends only through the machine's stop (pc::halt, "
    "pc::stop_after_fatal_error) or the places platform/README lists; end here through those:\n${found}")
endif()
file(TOUCH ${STAMP})
