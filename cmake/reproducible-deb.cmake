# Run by CPack after it made the Debian package (CPACK_POST_BUILD_SCRIPTS,
# set in cmake/debian-package.cmake), so that the package's bytes do not
# depend on the builder's umask: CPack gives the three members of the .deb's
# ar container (debian-binary, control.tar.*, data.tar.*) the modes that
# their temporary files got from the umask; this sets each to 100644, as
# dpkg-deb writes them. What the members hold is left as it is.
cmake_minimum_required(VERSION 3.25)

# An ar member's header: name (16 bytes), time (12), owner (6), group (6),
# mode (8, octal text), size (10, decimal text), "`\n"; the member's data
# follows, padded to an even length.
set(header_size 60)
set(mode_at 40)
set(size_at 48)
set(mode_file ${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode)
file(WRITE ${mode_file} "100644  ")

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(READ ${package} magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    message(FATAL_ERROR "${package} is not an ar archive")
  endif()
  file(SIZE ${package} end)
  set(offset 8)
  while(offset LESS end)
    file(READ ${package} header OFFSET ${offset} LIMIT ${header_size})
    string(SUBSTRING "${header}" ${size_at} 10 size)
    string(STRIP "${size}" size)
    if(NOT size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at ${offset}")
    endif()
    math(EXPR field "${offset} + ${mode_at}")
    execute_process(COMMAND dd if=${mode_file} of=${package} bs=1 seek=${field} count=8
        conv=notrunc status=none
      RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${package}: setting a member's mode failed")
    endif()
    math(EXPR offset "${offset} + ${header_size} + ${size} + ${size} % 2")
  endwhile()
endforeach()
file(REMOVE ${mode_file})
