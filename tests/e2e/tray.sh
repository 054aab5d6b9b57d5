#!/usr/bin/env bash
# Starts the real window program on the X display it is run on (xvfb-run gives one), next to
# a real tray host (trayer), with its settings in a temporary folder, and checks what a user
# would see of the start-up options and the tray icon:
#   a) with stored folders and "auto" = "true", the first backup is on disk within seconds;
#   b) the tray icon is there, and Exit from its menu ends the program and takes the icon away;
#   c) after the Hide button, the next start maps no window, a single click on the icon
#      changes nothing, and a double click maps the main window.
# Each check runs its own program and reports on its own, so one fault does not hide the
# others. Screenshots of each step go to OUTPUT_FOLDER.
#
# usage: tray.sh PELLMORA OUTPUT_FOLDER
set -euo pipefail

program=$1
out=$2
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# Each check shows its program's log itself when it fails.
e2e_fail_logs=0

# The program must dock into trayer's XEmbed tray: with a session bus Qt could hand the icon
# to a desktop's own tray instead, where this test cannot see it.
unset DBUS_SESSION_BUS_ADDRESS
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

start_tray

# The settings as the program keeps them: one INI file per application, group = section,
# names in lower case. The executable is called pellmora, so its own sections and the fixed
# "pellmora" application share one file.
settings_file() {
    echo "$XDG_CONFIG_HOME/pellmora/pellmora.ini"
}
# Lines "section key value" on standard input; the values must need no quoting.
write_settings() {
    local section key value current=
    mkdir -p "$XDG_CONFIG_HOME/pellmora"
    while read -r section key value; do
        [[ $value =~ ^[A-Za-z0-9/._\ -]*$ && $value != " "* && $value != *" " ]] ||
            fail "the test cannot store '$value' without quoting"
        [ "$section" = "$current" ] || printf '\n[%s]\n' "$section"
        current=$section
        printf '%s=%s\n' "$key" "$value"
    done >"$(settings_file)"
}
# The stored text of section/key, empty when there is none.
stored() {
    awk -v section="[$1]" -v key="$2" '
        /^\[/ { inside = ($0 == section); next }
        inside && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
    ' "$(settings_file)" 2>/dev/null || true
}

# The program's windows embedded in trayer's panel.
tray_icons() {
    local ids
    ids=$(xdotool search --pid "$pid" 2>/dev/null || true)
    xwininfo -id "$panel" -tree | awk '{print $1}' | grep '^0x' | while read -r hex; do
        grep -qx "$((hex))" <<<"$ids" && echo "$((hex))"
    done || true
}
# The program's windows on the screen now, and the first that is new since a list of them.
visible_windows() {
    xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort || true
}
new_window() {
    comm -13 <(echo "$1") <(visible_windows) | head -1
}

check_a() {
    export XDG_CONFIG_HOME=$work/a/config
    local source="$work/a/My Documents" backup=$work/a/Backup
    make_source "$source" "$backup"
    write_settings <<EOF
settings txtsource $source
settings txtdestination $backup
settings chkfolderchange 0
config auto true
EOF
    launch a
    trap 'end_check $? a' EXIT
    poll 'diff -r "$source" "$backup" >/dev/null 2>&1' 15 ||
        fail "15 s after launch the backup folder does not match the source: $(diff -rq "$source" "$backup" 2>&1 | head -5)"
    local took
    took=$(seconds_since "$launched_at")
    [ "$(listing "$source")" = "$(listing "$backup")" ] ||
        fail "the copies do not carry their sources' sizes and times"
    [ "$(stored config auto)" = "true" ] || fail "auto reads '$(stored config auto)' after the start"
    main=$(visible_main)
    [ -n "$main" ] || fail "the main window is not shown"
    window_shot "$main" a-main-after-auto-backup
    echo "a) first backup on disk ${took} s after launch"
}

# shellcheck disable=SC2034 # tip, before and menu are read inside the polls' eval
check_b() {
    export XDG_CONFIG_HOME=$work/b/config
    local source="$work/b/My Documents" backup=$work/b/Backup
    make_source "$source" "$backup"
    write_settings <<EOF
settings txtsource $source
settings txtdestination $backup
config auto true
EOF
    launch b
    trap 'end_check $? b' EXIT
    local icon x y before tip menu mx my mw mh
    icon=$(tray_icon)
    [ "$(panel_width)" -gt "$empty_panel_width" ] || fail "the panel has no room for the icon"
    tray_shot b-tray-icon

    # Resting the pointer on the icon shows its tip; it goes when the pointer leaves.
    read -r x y < <(icon_centre "$icon")
    before=$(visible_windows)
    xdotool mousemove "$x" "$y"
    poll 'tip=$(new_window "$before"); [ -n "$tip" ]' 5 ||
        fail "resting the pointer on the tray icon showed no tip"
    tray_shot b-tray-tip
    xdotool mousemove 500 400
    poll '! visible_windows | grep -qx "$tip"' 15 || fail "the tray icon's tip stayed on the screen"

    # A right click opens the menu: a new pop-up window of the program.
    before=$(visible_windows)
    xdotool mousemove "$x" "$y"
    sleep 0.2
    xdotool click 3
    poll 'menu=$(new_window "$before"); [ -n "$menu" ]' 5 ||
        fail "a right click on the tray icon opened no menu"
    xwininfo -id "$menu" | grep -q 'Override Redirect State: yes' ||
        fail "the window that opened on a right click is not a pop-up menu"
    tray_shot b-tray-menu
    read -r mx my mw mh < <(geometry "$menu")
    ((mh > 60)) || fail "the tray menu is ${mh} px high: too low for its eight entries"

    # Exit is the last entry.
    xdotool mousemove "$((mx + mw / 2))" "$((my + mh - 8))"
    sleep 0.3
    tray_shot b-tray-menu-exit-chosen
    xdotool click 1
    ended_by_exit 5
    tray_shot b-tray-after-exit
    echo "b) tray icon found; Exit from its menu ended the program (status $exit_status) and the tray is empty again"
}

# Every ordinary (not pop-up) window of the program that was mapped on the screen, from the
# log of an xev watching the root window's children.
mapped_windows() {
    awk '/^MapNotify event/ { getline; if ($NF == "NO") { w = $(NF - 2); sub(",", "", w); print w } }' \
        "$1" | sort -u | while read -r w; do
        xprop -id "$w" _NET_WM_PID 2>/dev/null | grep -q "= $2\$" &&
            xprop -id "$w" WM_NAME | sed "s/^[^=]*= //"
    done || true
}

check_c() {
    export XDG_CONFIG_HOME=$work/c/config
    mkdir -p "$XDG_CONFIG_HOME"
    launch c1
    trap 'end_check $? c1' EXIT
    local main icon x y
    main=$(timeout 15 xdotool search --sync --onlyvisible --name "$caption" 2>/dev/null | head -1) || true
    [ -n "$main" ] || fail "with nothing stored the main window was not shown"
    tray_icon >/dev/null
    # Hide sits at 6480, 120 twips, 1095 x 255: its middle is 468, 16 px.
    xdotool mousemove --window "$main" 468 16
    sleep 0.2
    xdotool click 1
    poll '[ -z "$(visible_main)" ]' 5 || fail "the Hide button left the main window mapped"
    # The flag is saved once the window is hidden, so it may land a moment after.
    poll '[ "$(stored start hide)" = "1" ]' 5 ||
        fail "after Hide the stored hide flag reads '$(stored start hide)', not 1"
    screen_shot c-after-hide-button
    stop_program

    # The restart, with an eye on every window the program maps.
    xev -root -event substructure >"$work/xev.log" 2>&1 &
    watcher=$!
    trap 'status=$?; kill $watcher 2>/dev/null; end_check $status c2' EXIT
    sleep 0.3
    launch c2
    icon=$(tray_icon)
    sleep 1 # the rest of the start-up, after the icon
    local mapped
    mapped=$(mapped_windows "$work/xev.log" "$pid")
    if [ -n "$mapped" ] || [ -n "$(visible_main)" ]; then
        fail "the restart after Hide mapped a window: ${mapped:-the main window}"
    fi
    screen_shot c-restart-hidden

    read -r x y < <(icon_centre "$icon")
    xdotool mousemove "$x" "$y"
    sleep 0.2
    xdotool click 1
    sleep 0.8 # past the double-click interval
    [ -z "$(visible_main)" ] || fail "a single click on the tray icon mapped the main window"

    xdotool click --repeat 2 --delay 80 1
    main=
    poll 'main=$(visible_main); [ -n "$main" ]' 10 ||
        fail "a double click on the tray icon did not map the main window within 10 s"
    window_shot "$main" c-shown-by-double-click
    screen_shot c-shown-by-double-click-screen
    echo "c) after Hide the restart mapped no window; a double click on the tray icon showed it"
}

run_checks a b c
echo "tray checks passed; screenshots in $out"
