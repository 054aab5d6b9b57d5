#!/usr/bin/env bash
# One program per user and desktop, with the real window program on the X display it is
# run on (xvfb-run gives one) next to a real tray host (trayer):
#   a) a first start with the hide flag stored starts hidden; a second start ends at once
#      and the first program's window comes up; one program runs;
#   b) --version beside a running program prints and ends, handing nothing over;
#   c) after the first was killed (its socket file left behind), a new start runs, and a
#      start after it again shows its window.
# Screenshots go to OUTPUT_FOLDER.
#
# usage: single-instance.sh PELLMORA OUTPUT_FOLDER
set -euo pipefail

program=$1
out=$2
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

unset DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME/pellmora"
# The Hide button was pressed in an earlier session: starts begin hidden.
printf '[start]\nhide=1\n' >"$XDG_CONFIG_HOME/pellmora/pellmora.ini"

alive() {
    kill -0 "$1" 2>/dev/null
}

start_tray

# Starts the program again and waits for it to end; fails unless it ends with status 0
# within 15 s.
second_start() {
    local status=0
    launch "$1"
    poll '! alive "$pid"' 15 || fail "$1: the second start still runs after 15 s"
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "$1: the second start ended with status $status"
}
# Waits until the program with pid $1 has docked its icon and finished starting up, hidden.
started_hidden() {
    local program_pid=$1
    poll '[ -n "$(xdotool search --pid "$program_pid" 2>/dev/null)" ]' 15 ||
        fail "the first start made no window at all (no tray icon) within 15 s"
    sleep 1 # the rest of the start-up
    [ -z "$(visible_mains)" ] || fail "with the hide flag stored the first start showed its window"
}

# a) Hidden first start; a second start brings its window up and ends.
launch first
first=$pid
started_hidden "$first"
import -window root "$out/a-first-start-hidden.png"
second_start second
poll '[ -n "$(visible_mains)" ]' 10 || fail "the second start did not bring the first's window up"
[ "$(visible_mains | wc -l)" -eq 1 ] || fail "$(visible_mains | wc -l) main windows are shown"
alive "$first" || fail "the first program ended"
sleep 0.5
import -window root "$out/a-second-start-showed-the-first.png"
echo "a) the second start ended at once and the first program's window came up"

# b) --version beside it answers itself.
version=$("$program" --version) || fail "--version beside a running program failed"
[ "$version" = "pellmora 1.0.0" ] || fail "--version printed '$version'"
echo "b) --version beside the running program printed '$version'"

# c) Killed: its socket stays behind; the next start must run all the same.
kill -KILL "$first"
wait "$first" 2>/dev/null || true
socket=$(find "$XDG_RUNTIME_DIR" -name 'pellmora-*.socket' | head -1)
[ -n "$socket" ] || fail "no socket file in the runtime folder"
poll '[ -z "$(visible_mains)" ]' 5 || fail "the killed program's window stayed"
launch restarted
restarted=$pid
started_hidden "$restarted"
alive "$restarted" || fail "the start after the kill ended: $(cat "$work/pellmora-restarted.log")"
second_start after-restart
poll '[ -n "$(visible_mains)" ]' 10 ||
    fail "a start after the restart did not bring the restarted program's window up"
alive "$restarted" || fail "the restarted program ended"
import -window root "$out/c-after-kill-and-restart.png"
echo "c) after a kill the next start ran, and answered a later start"
echo "single-instance checks passed; screenshots in $out"
