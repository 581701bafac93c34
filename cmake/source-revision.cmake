# The source revision a build reports in --version, taken at configure time
# from what the source tree has:
#   1. git describe, where git and a checkout are there (with -dirty);
#   2. the checkout's own files, where git is missing: .git (a directory,
#      or a file naming one, as a worktree has), HEAD, the branch's ref
#      file or packed-refs;
#   3. cmake/source-revision.txt as `git archive` fills it in (export-subst),
#      for a tree unpacked from an archive;
#   4. nothing: the version line then names the release alone.
#
# As a script (cmake -DSOURCE_DIR=DIR -P source-revision.cmake) it prints
# the revision it finds, for the tests.

# Reads the first line of FILE into VAR, or sets VAR empty.
function(_revision_first_line file var)
  set(line "")
  if(EXISTS "${file}" AND NOT IS_DIRECTORY "${file}")
    file(STRINGS "${file}" lines LIMIT_COUNT 1)
    if(lines)
      list(GET lines 0 line)
    endif()
  endif()
  string(STRIP "${line}" line)
  set(${var} "${line}" PARENT_SCOPE)
endfunction()

# The commit a checkout's HEAD names, read from its files, or empty.
function(_revision_from_git_files source_dir var)
  set(${var} "" PARENT_SCOPE)
  set(gitdir "${source_dir}/.git")
  if(NOT IS_DIRECTORY "${gitdir}")
    _revision_first_line("${gitdir}" pointer)
    if(NOT pointer MATCHES "^gitdir: (.+)$")
      return()
    endif()
    set(gitdir "${CMAKE_MATCH_1}")
    if(NOT IS_ABSOLUTE "${gitdir}")
      set(gitdir "${source_dir}/${gitdir}")
    endif()
  endif()
  # A worktree keeps its HEAD; its refs live in the common directory.
  set(commondir "${gitdir}")
  _revision_first_line("${gitdir}/commondir" common)
  if(common)
    if(IS_ABSOLUTE "${common}")
      set(commondir "${common}")
    else()
      set(commondir "${gitdir}/${common}")
    endif()
  endif()
  _revision_first_line("${gitdir}/HEAD" head)
  set(commit "")
  if(head MATCHES "^ref: (refs/.+)$")
    set(ref "${CMAKE_MATCH_1}")
    _revision_first_line("${commondir}/${ref}" commit)
    if(NOT commit AND EXISTS "${commondir}/packed-refs")
      file(STRINGS "${commondir}/packed-refs" packed REGEX " ${ref}$")
      if(packed)
        list(GET packed 0 commit)
        string(REGEX REPLACE " .*" "" commit "${commit}")
      endif()
    endif()
  else()
    set(commit "${head}")
  endif()
  if(commit MATCHES "^[0-9a-f]+$" AND NOT commit MATCHES "^0+$")
    string(SUBSTRING "${commit}" 0 10 commit)
    set(${var} "${commit}" PARENT_SCOPE)
  endif()
endfunction()

# Sets VAR to the source revision of SOURCE_DIR, or empty when the tree
# tells none.
function(menutools_source_revision source_dir var)
  find_program(MENUTOOLS_GIT git)
  mark_as_advanced(MENUTOOLS_GIT)
  if(MENUTOOLS_GIT)
    execute_process(COMMAND "${MENUTOOLS_GIT}" describe --always --dirty --abbrev=10
      WORKING_DIRECTORY "${source_dir}"
      OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE git_rc ERROR_QUIET)
    if(git_rc EQUAL 0 AND described)
      set(${var} "${described}" PARENT_SCOPE)
      return()
    endif()
  endif()
  _revision_from_git_files("${source_dir}" from_files)
  if(from_files)
    set(${var} "${from_files}" PARENT_SCOPE)
    return()
  endif()
  _revision_first_line("${source_dir}/cmake/source-revision.txt" archived)
  if(archived MATCHES "^[0-9a-f]+$")
    string(SUBSTRING "${archived}" 0 10 archived)
    set(${var} "${archived}" PARENT_SCOPE)
    return()
  endif()
  set(${var} "" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE AND DEFINED SOURCE_DIR)
  menutools_source_revision("${SOURCE_DIR}" revision)
  message("${revision}")
endif()
