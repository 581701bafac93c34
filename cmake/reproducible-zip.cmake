# Run by CPack after it made the Windows zip (CPACK_POST_BUILD_SCRIPTS, set
# in cmake/windows-package.cmake): makes the zip again from the same staged
# files, so that two builds of one commit give the same bytes. CPack's own
# zip lists the files in the order the file system returns them, keeps the
# builder's user and group IDs and the files' access and change times in
# extra fields, and writes the DOS time in the builder's time zone. This
# one holds the files in name order, each with SOURCE_DATE_EPOCH (set by
# cmake/package-time.cmake) as its time in UTC and no extra fields (zip -X),
# as before under the package's top folder.
cmake_minimum_required(VERSION 3.25)
find_program(MENUTOOLS_ZIP zip)
if(NOT MENUTOOLS_ZIP)
  message(WARNING "zip (Info-ZIP) not found: the package keeps CPack's own zip, which differs from build to build")
  return()
endif()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.zip$")
    continue()
  endif()
  # The staged files stand under the package's name in the top folder
  # (CPACK_INCLUDE_TOPLEVEL_DIRECTORY), as their names in the zip do.
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${CPACK_TOPLEVEL_DIRECTORY}
    ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}/*)
  list(SORT files)
  if(NOT "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    foreach(file IN LISTS files)
      execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} ${file}
        WORKING_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY} RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        message(FATAL_ERROR "setting the time of ${file} failed")
      endif()
    endforeach()
  endif()
  file(REMOVE ${package})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
      ${MENUTOOLS_ZIP} -q -X -D -9 ${package} ${files}
    WORKING_DIRECTORY ${CPACK_TOPLEVEL_DIRECTORY} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "zip failed on ${package}")
  endif()
endforeach()
