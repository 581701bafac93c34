#!/usr/bin/env bash
# The boards of platform/ as the compiler keeps them: a scratch copy of the
# sources builds the libraries of the boards and a program's core as they
# are, and each include against the diagram (reaching up the boards,
# sideways between displays, into a host's own folder, or a header of
# another board by its bare name) makes that build fail with the header not
# found.
#
#   board-includes-test.sh CMAKE SOURCE_DIR
set -euo pipefail
cmake=$1 src=$2
. "$(dirname "$0")/scratch-tree.sh"
failures=0

build() {  # TARGET: builds it, the compiler's messages in $scratch/build.log
    "$cmake" --build "$scratch/build" --target "$1" -j4 >"$scratch/build.log" 2>&1
}

targets=(host_posix pc dos headless terminal rt lumeda_core upgrade)
for target in "${targets[@]}"; do
    if build "$target"; then
        echo "ok   the tree as it is builds $target"
    else
        echo "FAIL the tree as it is does not build $target:"
        tail -20 "$scratch/build.log"
        failures=$((failures + 1))
    fi
done

# FILE (under the source tree) | TARGET that compiles it | INCLUDED header | what it breaks
# A header by its board's name that the view leaves out is "not found"; one
# by a relative or absolute path (which a quoted include looks up beside the
# file, round the view) is refused by the build's include check.
cases=(
    "platform/pc/machine.cpp|pc|dos/dosfile.h|the PC reaching up into DOS"
    "platform/pc/machine.cpp|pc|dosfile.h|the PC naming a DOS header bare"
    "platform/pc/video.cpp|pc|rt/runtime.h|the PC reaching up into the runtime"
    "platform/pc/video.cpp|pc|terminal/terminal.h|the PC naming a display"
    "platform/pc/console.cpp|pc|host/posix/posix_fault.h|the PC reaching into a host's own folder"
    "platform/dos/dosfile.cpp|dos|rt/runtime.h|DOS reaching up into the runtime"
    "platform/dos/dosfile.cpp|dos|runtime.h|DOS naming a runtime header bare"
    "platform/dos/dos_time.cpp|dos|headless/headless.h|DOS reaching into a display"
    "platform/terminal/terminal.cpp|terminal|headless/headless.h|a display reaching sideways"
    "platform/headless/headless.cpp|headless|term_glyphs.h|a display naming another's header bare"
    "platform/headless/headless.cpp|headless|dos/dosfile.h|a display reaching into DOS"
    "platform/host/posix/posix_files.cpp|host_posix|pc/video.h|the host reaching up into the PC"
    "viewer/screen.cpp|lumeda_core|terminal/terminal.h|program code reaching into a display"
    "upgrade/transfer.cpp|upgrade|host/posix/posix_fault.h|program code reaching into a host"
    "platform/pc/machine.cpp|pc|../dos/dosfile.h|the PC reaching up into DOS by a relative path"
    "platform/pc/video.h|pc|../terminal/terminal.h|a PC header reaching into a display by a relative path"
    "platform/headless/headless.cpp|headless|./../terminal/term_glyphs.h|a display reaching sideways by a relative path"
    "viewer/screen.cpp|lumeda_core|../platform/host/posix/posix_fault.h|program code reaching into a host by a relative path"
    "platform/dos/dosfile.cpp|dos|@SRC@/platform/rt/runtime.h|DOS reaching up by an absolute path"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r file target header what <<<"$entry"
    header=${header//@SRC@/$scratch/src}
    path=$scratch/src/$file
    cp "$path" "$scratch/saved"
    { printf '#include "%s"\n' "$header"; cat "$scratch/saved"; } >"$path"
    if build "$target"; then
        echo "FAIL $what ($file includes \"$header\"): $target still builds"
        failures=$((failures + 1))
    elif grep -qF "$header: No such file or directory" "$scratch/build.log"; then
        echo "ok   $what ($file includes \"$header\"): not found"
    elif grep -qF "#include \"$header\"" "$scratch/build.log" && grep -q "name the board instead" "$scratch/build.log"; then
        echo "ok   $what ($file includes \"$header\"): refused by the include check"
    else
        echo "FAIL $what ($file includes \"$header\"): $target fails for another reason:"
        tail -20 "$scratch/build.log"
        failures=$((failures + 1))
    fi
    cp "$scratch/saved" "$path"
done

[ "$failures" -eq 0 ]
