# cmake -DPAGE=page.1 -DOUT=page.txt -P render-manual.cmake
# A manual page as plain UTF-8 text without overstrikes or hyphenation,
# with CRLF line ends.
cmake_minimum_required(VERSION 3.25)
find_program(GROFF groff REQUIRED)
execute_process(COMMAND ${GROFF} -man -Tutf8 -P-cbou -rHY=0 ${PAGE}
  OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "groff failed on ${PAGE}: ${err}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
