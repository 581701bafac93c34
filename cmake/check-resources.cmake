# cmake -DWINDRES=... -DOBJCOPY=... -DEXE=... -DDESCRIPTION=... -DVERSION=... -P check-resources.cmake
# Reads the resources back from the Windows executable EXE and fails
# unless it holds an icon, the version information with this description
# (any, without DESCRIPTION) and version, and a manifest that runs it as the invoker, declares the
# Windows versions, long paths and the UTF-8 code page.
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${WINDRES} -i ${EXE} -O rc OUTPUT_VARIABLE rc_text RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "reading the resources of ${EXE} failed: ${err}")
endif()
# The manifest stands in the resource section as it was written (UTF-8),
# which windres shows only as numbers.
set(section ${EXE}.rsrc)
execute_process(COMMAND ${OBJCOPY} -O binary --only-section=.rsrc ${EXE} ${section} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "copying the resource section of ${EXE} failed")
endif()
file(STRINGS ${section} texts)
file(REMOVE ${section})
string(APPEND rc_text "${texts}")
set(missing)
foreach(want
    "ICON"
    "VERSIONINFO"
    "VALUE \"FileDescription\", \"${DESCRIPTION}"
    "VALUE \"FileVersion\", \"${VERSION}\""
    "VALUE \"OriginalFilename\", \""
    "VALUE \"CompanyName\", \""
    "requestedExecutionLevel level=\"asInvoker\""
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"
    ">true</longPathAware>"
    ">UTF-8</activeCodePage>")
  string(FIND "${rc_text}" "${want}" at)
  if(at EQUAL -1)
    list(APPEND missing "${want}")
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "${EXE} lacks resources: ${missing}")
endif()
