# cmake -DPAGE=page.1 -DOUT=page.txt -P render-manual.cmake
# A manual page as plain UTF-8 text without overstrikes or hyphenation,
# with CRLF line ends, for Windows: the page's Windows passages in place of
# its Linux ones (the number register "windows" set; the pages mark them
# with ".if \n[windows]" and ".if !\n[windows]").
cmake_minimum_required(VERSION 3.25)
find_program(GROFF groff REQUIRED)
execute_process(COMMAND ${GROFF} -man -Tutf8 -P-cbou -rHY=0 -rwindows=1 ${PAGE}
  OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "groff failed on ${PAGE}: ${err}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
