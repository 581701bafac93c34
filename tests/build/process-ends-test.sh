#!/usr/bin/env bash
# The places where the process may end, as the build keeps them: a scratch
# copy of the sources configures as it is, and a call that ends the process
# added anywhere else makes the build's check fail before any board is
# compiled; the same words in a comment, or a name that only contains them,
# do not.
#
#   process-ends-test.sh CMAKE SOURCE_DIR
set -euo pipefail
cmake=$1 src=$2
. "$(dirname "$0")/scratch-tree.sh"
failures=0

check() {  # the check alone, its messages in $scratch/build.log
    "$cmake" --build "$scratch/build" --target process_end_rules >"$scratch/build.log" 2>&1
}

if check; then
    echo "ok   the tree as it is passes the check"
else
    echo "FAIL the tree as it is fails the check:"
    tail -20 "$scratch/build.log"
    failures=$((failures + 1))
fi

# FILE | LINE appended | refused (yes/no) | what it shows
cases=(
    "viewer/screen.cpp|void stray() { std::exit(3); }|yes|program code ending the process itself"
    "platform/dos/dosfile.cpp|void stray() { _Exit(1); }|yes|DOS ending the process without the stop"
    "platform/host/posix/posix_files.cpp|void stray() { abort(); }|yes|the host aborting"
    "conlib/frames.cpp|void stray() { exit (0); }|yes|the console library ending the process"
    "upgrade/transfer.cpp|void stray(HANDLE p) { TerminateProcess(p, 1); }|yes|program code ending the process the Windows way"
    "viewer/screen.cpp|// a comment may say std::exit(3); it ends nothing|no|a comment"
    "viewer/screen.cpp|void stray() { std::atexit(nullptr); on_exit(nullptr, nullptr); }|no|names that only contain exit"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r file line refused what <<<"$entry"
    path=$scratch/src/$file
    [ -f "$path" ] || { echo "FAIL $what: no $file in the tree"; failures=$((failures + 1)); continue; }
    cp "$path" "$scratch/saved"
    printf '%s\n' "$line" >>"$path"
    if check; then
        if [ "$refused" = yes ]; then
            echo "FAIL $what ($file): passes the check"
            failures=$((failures + 1))
        else
            echo "ok   $what ($file): passes the check"
        fi
    elif [ "$refused" = yes ] && grep -q "${file}: " "$scratch/build.log" &&
        grep -q "ends only through the machine's stop" "$scratch/build.log"; then
        echo "ok   $what ($file): refused, named"
    else
        echo "FAIL $what ($file): the check fails (expected: $([ "$refused" = yes ] && echo refused, named || echo passes)):"
        tail -20 "$scratch/build.log"
        failures=$((failures + 1))
    fi
    cp "$scratch/saved" "$path"
done

# The boards wait for the check: a refused call stops the build of any of them.
cp "$scratch/src/platform/pc/video.cpp" "$scratch/saved"
printf 'void stray() { std::exit(3); }\n' >>"$scratch/src/platform/pc/video.cpp"
if "$cmake" --build "$scratch/build" --target pc >"$scratch/build.log" 2>&1; then
    echo "FAIL a board with a refused call builds"
    failures=$((failures + 1))
elif grep -q "ends only through the machine's stop" "$scratch/build.log"; then
    echo "ok   a board with a refused call does not build"
else
    echo "FAIL a board with a refused call fails for another reason:"
    tail -20 "$scratch/build.log"
    failures=$((failures + 1))
fi
cp "$scratch/saved" "$scratch/src/platform/pc/video.cpp"

[ "$failures" -eq 0 ]
