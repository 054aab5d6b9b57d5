#!/usr/bin/env bash
# Runs inside a session bus of its own (dbus-run-session) on a virtual display (xvfb-run):
# makes a recording notification service that the bus starts on demand (as desktops install
# theirs), then starts the real window program, hidden, backing up a source folder that is
# not there, whose name holds "&" and "<" for a service that takes no markup. Checks that exactly one notification says the backup
# failed, and, once the folder is there and the next timer run has copied it, exactly one
# more says backups work again; and that the run log tells both runs.
#
# usage: notify.sh PELLMORA NOTIFICATION_SERVER OUTPUT_FOLDER
set -euo pipefail

program=$1
server=$2
out=$3
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

lines() {
    [ -f "$1" ] && wc -l <"$1" || echo 0
}

[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no session bus (run under dbus-run-session)"
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
mkdir -m 700 "$XDG_RUNTIME_DIR"

record=$work/notifications.txt
# The bus looks for services in $XDG_DATA_HOME/dbus-1/services, set for it by the test. The
# service it starts writes its process number, so that the clean-up ends it too.
services=${XDG_DATA_HOME:?the bus needs a data folder of the test}/dbus-1/services
mkdir -p "$services"
cat >"$work/start-server.sh" <<START
echo \$\$ >"$work/server.pid"
exec "$server" "$record" >"$work/server.log" 2>&1
START
cat >"$services/org.freedesktop.Notifications.service" <<SERVICE
[D-BUS Service]
Name=org.freedesktop.Notifications
Exec=/bin/sh $work/start-server.sh
SERVICE
dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ReloadConfig >/dev/null
dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListActivatableNames | grep -q org.freedesktop.Notifications ||
    fail "the bus does not know the notification service"

source="$work/Tom & Jerry <draft>"
backup=$work/Backup
mkdir -p "$XDG_CONFIG_HOME/pellmora" "$backup"
cat >"$XDG_CONFIG_HOME/pellmora/pellmora.ini" <<INI
[settings]
txtsource=$source
txtdestination=$backup
chkfolderchange=0
txtmins=1

[start]
hide=1

[config]
auto=true
INI

launch notify

poll '[ "$(lines "$record")" -ge 1 ]' 20 || fail "no notification within 20 s of a failing start"
e2e_pids+=("$(cat "$work/server.pid")")
sleep 2
[ "$(lines "$record")" -eq 1 ] || fail "more than one notification for one failure: $(cat "$record")"
grep -q '^Pellmora: backup failed|Source folder not found\.' "$record" ||
    fail "the notification does not say what failed: $(cat "$record")"
grep -qF "Tom & Jerry <draft>: " "$record" ||
    fail "the name does not read as written on a service without markup: $(cat "$record")"
import -window root "$out/notify-failed.png" 2>/dev/null || true

# The source appears; the next timer run (a minute after the first) backs it up.
mkdir -p "$source"
printf 'plans\n' >"$source/notes.txt"
poll '[ "$(lines "$record")" -ge 2 ]' 90 || fail "no notification when backups worked again"
sleep 2
[ "$(lines "$record")" -eq 2 ] || fail "expected two notifications: $(cat "$record")"
sed -n 2p "$record" | grep -q '^Pellmora: backups work again|Complete\.' ||
    fail "the second notification is not the recovery: $(cat "$record")"
cmp -s "$source/notes.txt" "$backup/notes.txt" || fail "the file was not backed up"

log=$XDG_STATE_HOME/pellmora/pellmora.log
grep -q ' failed: .*(Source folder not found\.); last complete run never$' "$log" ||
    fail "the run log lacks the failed run: $(cat "$log")"
tail -1 "$log" | grep -q ' complete: 1 file copied' || fail "the run log lacks the good run: $(cat "$log")"
echo "notifications: $(tr '\n' ' ' <"$record")"
