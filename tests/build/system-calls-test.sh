#!/usr/bin/env bash
# The calls only Linux has stay in the Linux host's own folder (host/linux/):
# the POSIX host and every board above the host use none of them, so that a
# BSD or macOS host is one folder beside host/posix/. Comments are not code
# and are passed over.
#
#   system-calls-test.sh SOURCE_DIR
set -euo pipefail
top=${1:?usage: system-calls-test.sh SOURCE_DIR}
# Each row: a Linux-only call or name, and what it is.
calls=(
  'O_PATH|the path-only open'
  'O_TMPFILE|the unnamed file'
  'AT_EMPTY_PATH|the link of a descriptor'
  '/proc/|the process file system'
  'renameat2|RENAME_NOREPLACE|the no-replace rename'
  'fallocate|FALLOC_FL_|the space reservation'
  '(list|get|set|remove)xattr|sys/xattr\.h|the extended attributes'
  'getauxval|the auxiliary vector'
  'secure_getenv|the set-id environment'
  '__rlimit_resource|glibc'"'"'s limit type'
  '<linux/|a Linux header'
)
boards=(host/posix pc dos rt headless terminal)
failed=0
for row in "${calls[@]}"; do
  what=${row##*|}
  pattern=${row%|*}
  for board in "${boards[@]}"; do
    # Lines of code only: comments (// ...) are cut off first.
    hits=$(cd "$top/platform" && grep -rnE --include='*.h' --include='*.cpp' '.' "$board" |
           sed -E 's#//.*$##' | grep -E "$pattern" || true)
    if [ -n "$hits" ]; then
      echo "platform/$board uses $what (Linux only):"
      echo "$hits"
      failed=1
    fi
  done
done
exit $failed
