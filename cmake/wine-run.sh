#!/usr/bin/env bash
# CTest's emulator for the Windows build: runs a Windows program under Wine
# through the console launcher, with a time limit, in the build's own Wine
# prefix. The wineserver is started once before CTest (tests/windows/
# run-suite.sh) so that each test does not pay for Wine's start-up.
#
#   wine-run.sh PREFIX LAUNCHER PROGRAM [ARGUMENTS...]
set -uo pipefail
prefix=$1 launcher=$2
shift 2
# The program by its Windows name: Wine shows the root as drive Z:.
program=$1
shift
[[ $program == /* ]] && program="Z:${program//\//\\}"
export WINEPREFIX=$prefix WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
exec timeout -k 5 "${MENUTOOLS_WINE_TIMEOUT:-300}" wine "$launcher" "$program" "$@"
