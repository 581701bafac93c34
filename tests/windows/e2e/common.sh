# Shared by the end-to-end tests of the Windows build: a scratch directory,
# a Windows program running under wine in a tmux pane of 80 x 25 through the
# console snapshot helper (conshot.exe), keys sent with tmux send-keys, and
# the console read back from its buffer (text and attributes).
#
# The caller sets WINE_PREFIX, WINLAUNCH and CONSHOT (paths of the build's
# prefix and helpers) before sourcing this file.
set -uo pipefail

export WINEPREFIX=$WINE_PREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d /tmp/wine_e2e_XXXXXX)
tmux_socket=wine_e2e_$$
failures=0

cleanup() {
    tmux -L "$tmux_socket" kill-server 2>/dev/null
    chmod -R u+w "$work" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# The end of a test script: its verdict as its exit code.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all checks passed"
    exit 0
}

# Runs a Windows program without a console of its own (plain use), in the
# scratch directory: wine_run PROGRAM [ARGS...]; its exit code is returned.
wine_run() {
    (cd "$work" && timeout -k 5 120 wine "$WINLAUNCH" "$@" </dev/null)
}

# Starts PROGRAM [ARGS...] (a name in the scratch directory) in the pane,
# inside the snapshot helper. The terminal's signal keys are off, as the
# programs' own terminal handling sets them on Linux, so that Ctrl-Z reaches
# the console as a key.
start_pane() {
    cp "$CONSHOT" "$work/conshot.exe"
    rm -f "$work/dump" "$work/dump.exit" "$work/dump.req"
    tmux -L "$tmux_socket" kill-server 2>/dev/null
    tmux -L "$tmux_socket" new-session -d -x 80 -y 25 \
        "cd '$work' && stty -isig && timeout --foreground -k 5 120 wine conshot.exe dump $*; sleep 600"
}

send() { tmux -L "$tmux_socket" send-keys "$@"; }
send_text() { tmux -L "$tmux_socket" send-keys -l "$1"; }
# Home and End in the forms Wine's console decodes.
send_home() { send_text $'\e[H'; }
send_end() { send_text $'\e[F'; }

# Takes a snapshot of the console into $work/dump; false when none comes.
snap() {
    rm -f "$work/dump"
    touch "$work/dump.req"
    for _ in $(seq 1 100); do
        [ -f "$work/dump" ] && return 0
        [ -f "$work/dump.exit" ] && return 1
        sleep 0.05
    done
    return 1
}
# Row N (1-25) of the last snapshot, trailing blanks removed.
row() { sed -n "$(($1 + 1))p" "$work/dump" | sed 's/ *$//'; }
# The attributes of row N as four-digit hex numbers, one per column.
row_attrs() { sed -n "$(($1 + 26))p" "$work/dump"; }
# The attribute of the cell at column C, row R.
attr_at() { row_attrs "$2" | cut -c$((($1 - 1) * 4 + 1))-$(($1 * 4)); }
cursor() { sed -n 1p "$work/dump"; }

# Waits until row N contains TEXT; false after 20 s.
wait_row() {
    local n=$1 text=$2
    for _ in $(seq 1 80); do
        if snap && row "$n" | grep -qF -- "$text"; then return 0; fi
        [ -f "$work/dump.exit" ] && break
        sleep 0.2
    done
    echo "row $n never showed '$text'; last screen:" >&2
    [ -f "$work/dump" ] && sed -n 2,26p "$work/dump" >&2
    return 1
}

# Waits until the console's cursor is hidden; false after 10 s.
wait_cursor_hidden() {
    for _ in $(seq 1 50); do
        if snap; then case "$(cursor)" in *" 0") return 0 ;; esac; fi
        sleep 0.2
    done
    return 1
}

# Waits for the program in the pane to end; prints its exit code.
wait_exit() {
    for _ in $(seq 1 100); do
        if [ -f "$work/dump.exit" ]; then
            tr -d '\r\n' <"$work/dump.exit"
            return 0
        fi
        sleep 0.2
    done
    echo "timeout"
    return 1
}

# The running wine processes of this prefix must be gone before the pane's
# next program starts, or two would share the console.
wait_pane_done() {
    wait_exit >/dev/null
    tmux -L "$tmux_socket" kill-server 2>/dev/null
    sleep 0.3
}
