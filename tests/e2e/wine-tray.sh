#!/usr/bin/env bash
# The Windows edition's real-window checks: pellmora.exe under Wine on the X display it is
# run on (xvfb-run gives one), next to a real tray host (trayer), with its settings in the
# registry of a Wine prefix of its own, driven with xdotool:
#   a) with stored folders and "auto" = "true", the first backup is on disk within seconds;
#   b) the tray icon docks, and Exit from its menu ends the program and takes the icon away;
#   c) after the Hide button, the next start maps no window, and a double click on the tray
#      icon shows the main window;
#   d) Start with two folders typed in copies the files, and the status reads "Complete.";
#   e) closing the window while a watch waits ends the program: "on Folder Change" ticked,
#      tray Hide, tray Start Monitor (its message box opens), tray Show; the close box is
#      refused while the box is open; after OK, and a change told and answered, the close
#      box ends the program within seconds and leaves no temporary file;
#   f) the same start, then a close request sent while the watch's first box is open (as
#      End task and a log-off send it) ends the program within seconds.
# Each check reports on its own. Screenshots of each step go to OUTPUT_FOLDER.
#
# usage: wine-tray.sh PELLMORA.EXE WIN_PROBE.EXE OUTPUT_FOLDER
set -euo pipefail

program=$1
probe_exe=$2
out=$3
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"
# Each check shows its program's log itself when it fails.
e2e_fail_logs=0
settings_key='HKEY_CURRENT_USER\Software\VB and VBA Program Settings'

make_wine_prefix
start_tray
# Wine's tray host docks the icon later than a Linux program does.
tray_icon_wait=20

# Lines "section key value" on standard input, for the program (application "pellmora",
# the executable's base name, which is also the fixed application of "config").
write_settings() {
    local section key value
    {
        echo "REGEDIT4"
        while read -r section key value; do
            printf '\n[%s\\pellmora\\%s]\n"%s"="%s"\n' "$settings_key" "$section" "$key" \
                "${value//\\/\\\\}"
        done
    } >"$work/settings.reg"
    "$wine" regedit /S "$(windows_path "$work/settings.reg")" >/dev/null 2>&1
}
forget_settings() {
    "$wine" reg delete "$settings_key\\pellmora" /f >/dev/null 2>&1 || true
}
stored() {
    "$wine" reg query "$settings_key\\pellmora\\$1" /v "$2" 2>/dev/null | tr -d '\r' |
        awk -v key="$2" 'tolower($1) == tolower(key) { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}

# The icons docked in trayer's panel: Wine's tray host (its explorer.exe) embeds a window for
# each, and only this program has one.
tray_icons() {
    xwininfo -id "$panel" -tree 2>/dev/null | awk '/"explorer.exe"/ {print $1}' || true
}

# Opens the tray menu with a right click on the icon and prints the menu window. An icon
# just docked may not answer yet, and may be docked anew: the icon is looked up and the
# click tried again, three times.
open_tray_menu() {
    local x y before menu attempt
    # The tallest window that came: the tray's tooltip may come with the menu.
    new_windows() {
        comm -13 <(echo "$before") <(xdotool search --onlyvisible --name ".*" 2>/dev/null | sort) |
            while read -r window; do
                read -r _ _ _ h < <(geometry "$window")
                echo "$h $window"
            done | sort -rn | awk 'NR == 1 && $1 > 1 {print $2}'
    }
    for attempt in 1 2 3; do
        read -r x y < <(icon_centre "$(tray_icon)")
        before=$(xdotool search --onlyvisible --name '.*' 2>/dev/null | sort)
        xdotool mousemove "$x" "$y"
        sleep 0.3
        xdotool click 3
        # shellcheck disable=SC2034 # read inside the poll's eval
        if poll 'menu=$(new_windows); [ -n "$menu" ]' 4; then
            echo "$menu"
            return 0
        fi
        echo "wine-tray: no tray menu after right click $attempt" >&2
    done
    return 1
}
# Clicks entry N (from 0, separators not counted) of the open tray menu MENU: Start
# Monitor, Stop Monitor, Restore..., a separator, Show, Hide, a separator, Exit. Entries are
# all of one height, a separator 9 pixels, inside a border of 2.
click_tray_entry() {
    local mx my mw mh item separator=9 y
    read -r mx my mw mh < <(geometry "$1")
    item=$(((mh - 4 - 2 * separator) / 6))
    y=$((my + 2 + $2 * item + item / 2))
    (($2 < 3)) || y=$((y + separator))
    (($2 < 5)) || y=$((y + separator))
    xdotool mousemove "$((mx + mw / 2))" "$y"
    sleep 0.3
    xdotool click 1
}
# tray_command start|stop|restore|show|hide|exit
tray_command() {
    local menu entry
    case $1 in
    start) entry=0 ;;
    stop) entry=1 ;;
    restore) entry=2 ;;
    show) entry=3 ;;
    hide) entry=4 ;;
    exit) entry=5 ;;
    esac
    menu=$(open_tray_menu) || {
        screen_shot "no-menu-for-$1"
        echo "wine-tray: a right click on the tray icon opened no menu (for $1)" >&2
        return 1
    }
    click_tray_entry "$menu" "$entry"
}
# What a window manager sends when the user clicks the close box of X window WINDOW.
close_box() {
    python3 - "$1" <<'PYTHON'
import ctypes
import sys

x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                         ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 19)]


display = x.XOpenDisplay(None)
window = int(sys.argv[1])
event = ClientMessage(type=33, window=window, format=32,
                      message_type=x.XInternAtom(display, b"WM_PROTOCOLS", 0))
event.data[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush(display)
PYTHON
}
# Clicks OK in the program's message box and waits for the box to go.
answer_box() {
    local x y
    read -r x y < <(probe boxbutton OK) || fail "no OK button in the message box"
    xdotool mousemove "$x" "$y"
    sleep 0.2
    xdotool click 1
    poll '[ -z "$(message_box)" ]' 5 || fail "OK left the message box open"
}
# The program's message box, titled with the product's name alone.
message_box() {
    xdotool search --onlyvisible --name '^Pellmora$' 2>/dev/null | head -1 || true
}

check_a() {
    local source="$work/a/My Documents" backup=$work/a/Backup
    make_source "$source" "$backup"
    forget_settings
    write_settings <<EOF
Settings txtSource $(windows_path "$source")
Settings txtDestination $(windows_path "$backup")
Settings chkFolderChange 0
config auto true
EOF
    launch a
    trap 'end_check $? a' EXIT
    poll 'diff -r "$source" "$backup" >/dev/null 2>&1' 30 ||
        fail "30 s after launch the backup folder does not match the source: $(diff -rq "$source" "$backup" 2>&1 | head -5)"
    local took main
    took=$(seconds_since "$launched_at")
    [ "$(listing "$source")" = "$(listing "$backup")" ] ||
        fail "the copies do not carry their sources' sizes and times"
    main=$(visible_main)
    [ -n "$main" ] || fail "the main window is not shown"
    poll '[ "$(probe status)" = "Complete." ]' 10 || fail "the status reads '$(probe status)'"
    window_shot "$main" a-main-after-auto-backup
    echo "a) first backup on disk ${took} s after launch (Wine's start included)"
}

check_b() {
    forget_settings
    launch b
    trap 'end_check $? b' EXIT
    local icon menu mh
    icon=$(tray_icon)
    [ "$(panel_width)" -gt "$empty_panel_width" ] || fail "the panel has no room for the icon"
    tray_shot b-tray-icon

    menu=$(open_tray_menu) || fail "a right click on the tray icon opened no menu"
    tray_shot b-tray-menu
    read -r _ _ _ mh < <(geometry "$menu")
    ((mh > 60)) || fail "the tray menu is ${mh} px high: too low for its eight entries"
    click_tray_entry "$menu" 5 # Exit
    ended_by_exit 10
    tray_shot b-tray-after-exit
    echo "b) tray icon docked; Exit from its menu ended the program (status $exit_status) and emptied the tray"
}

check_c() {
    forget_settings
    launch c1
    trap 'end_check $? c1' EXIT
    local main icon x y
    main=$(timeout 20 xdotool search --sync --onlyvisible --name "$caption" 2>/dev/null | head -1) || true
    [ -n "$main" ] || fail "with nothing stored the main window was not shown"
    tray_icon >/dev/null
    click_control "&Hide"
    poll '[ -z "$(visible_main)" ]' 5 || fail "the Hide button left the main window mapped"
    [ "$(stored start hide)" = "1" ] || fail "after Hide the stored hide flag reads '$(stored start hide)'"
    screen_shot c-after-hide-button
    stop_program

    launch c2
    icon=$(tray_icon)
    sleep 2 # the rest of the start-up, after the icon
    [ -z "$(visible_main)" ] || fail "the restart after Hide showed the main window"
    screen_shot c-restart-hidden
    read -r x y < <(icon_centre "$icon")
    xdotool mousemove "$x" "$y"
    sleep 0.2
    xdotool click --repeat 2 --delay 80 1
    main=
    poll 'main=$(visible_main); [ -n "$main" ]' 10 ||
        fail "a double click on the tray icon did not show the main window within 10 s"
    window_shot "$main" c-shown-by-double-click
    echo "c) after Hide the restart showed no window; a double click on the tray icon showed it"
}

check_d() {
    local source="$work/d/Work" backup=$work/d/Copy
    make_source "$source" "$backup"
    forget_settings
    launch d
    trap 'end_check $? d' EXIT
    local main
    main=$(timeout 20 xdotool search --sync --onlyvisible --name "$caption" 2>/dev/null | head -1) || true
    [ -n "$main" ] || fail "the main window was not shown"
    # The folder boxes are the second and third text boxes; the minutes box is the first.
    click_control "@Edit:1"
    xdotool type --delay 20 "$(windows_path "$source")"
    click_control "@Edit:2"
    xdotool type --delay 20 "$(windows_path "$backup")"
    click_control "Start"
    poll 'diff -r "$source" "$backup" >/dev/null 2>&1' 20 ||
        fail "20 s after Start the backup folder does not match the source"
    poll '[ "$(probe status)" = "Complete." ]' 10 || fail "the status reads '$(probe status)'"
    [ -n "$(probe where Stop)" ] || fail "the button does not read Stop while monitoring"
    window_shot "$main" d-main-after-start
    echo "d) Start copied the typed folders; the status reads Complete."
}

# Launches the program as NAME with two folders stored, ticks "on Folder Change", hides the
# window from the tray, starts the watch from the tray and, with its first message box
# open, shows the window again from the tray. Sets main, icon, source and backup.
watch_with_its_box_open() {
    source="$work/$1/Watched" backup=$work/$1/Kept
    make_source "$source" "$backup"
    # Now and then Wine's tray icon never answers a click in a run (blank, though docked);
    # the program is then started again with a fresh tray host, up to three times.
    local try
    for try in 1 2 3; do
        forget_settings
        write_settings <<EOF
Settings txtSource $(windows_path "$source")
Settings txtDestination $(windows_path "$backup")
EOF
        launch "$1"
        main=$(timeout 20 xdotool search --sync --onlyvisible --name "$caption" 2>/dev/null | head -1) || true
        [ -n "$main" ] || fail "the main window was not shown"
        icon=$(tray_icon)
        click_control "on Folder Change"
        poll '[ "$(stored Settings chkFolderChange)" = "1" ]' 5 ||
            fail "after a click on 'on Folder Change' the stored value reads '$(stored Settings chkFolderChange)'"
        tray_command hide && break
        ((try < 3)) || fail "in three starts the tray icon never opened its menu"
        stop_program
    done
    poll '[ -z "$(visible_main)" ]' 5 || fail "tray Hide left the main window mapped"
    tray_command start || fail "no tray menu for Start Monitor"
    poll '[ -n "$(message_box)" ]' 10 || fail "tray Start Monitor showed no message box"
    screen_shot "$1-watch-message-while-hidden"
    tray_command show || fail "no tray menu for Show"
    poll '[ -n "$(visible_main)" ]' 5 || fail "tray Show did not show the main window"
}
# After a close: the program ends within 5 s, leaves no temporary file and no tray icon.
ended_cleanly() {
    local took left
    poll '! kill -0 "$pid" 2>/dev/null' 5 || fail "the program still runs 5 s after $1"
    took=$(seconds_since "$2")
    wait "$pid" 2>/dev/null || true
    pid=
    left=$(find "$backup" "$source" -name '.pellmora-*' 2>/dev/null)
    [ -z "$left" ] || fail "temporary files left behind: $left"
    poll '[ "$(panel_width)" -eq "$empty_panel_width" ]' 10 ||
        fail "the tray keeps room for an icon after the program ended"
    echo "$took"
}

check_e() {
    trap 'end_check $? e' EXIT
    local main icon source backup closed_at took
    watch_with_its_box_open e
    # The box holds its owner: the close box waits for the box's answer.
    close_box "$main"
    sleep 2
    kill -0 "$pid" 2>/dev/null || fail "the close box ended the program while its message box was open"
    [ -n "$(message_box)" ] || fail "the close box took the message box away unanswered"
    screen_shot e-close-refused-while-box-open
    answer_box
    # The watch waits: a change opens its next box, and after OK it waits again.
    printf 'later\n' >"$source/later.txt"
    poll '[ -n "$(message_box)" ]' 20 || fail "20 s after a change in the watched folder no box told of it"
    screen_shot e-change-told
    answer_box
    closed_at=$(date +%s.%N)
    close_box "$main"
    took=$(ended_cleanly "the close box during a watch" "$closed_at")
    echo "e) close box during a watch: refused while its message box was open; in the watch's wait it ended the program in ${took} s, no temporary file left"
}

check_f() {
    trap 'end_check $? f' EXIT
    local main icon source backup closed_at took
    watch_with_its_box_open f
    # What Task Manager's End task and a log-off send: WM_CLOSE to each top-level window,
    # the disabled main window included, while the watch's first box is still open.
    closed_at=$(date +%s.%N)
    "$wine" taskkill /im pellmora.exe >"$work/taskkill.log" 2>&1 || true
    took=$(ended_cleanly "a close request with the watch's box open" "$closed_at")
    echo "f) a close request with the watch's first box open ended the program in ${took} s, no temporary file left"
}

# PELLMORA_WINE_CHECKS="e" runs only the checks named.
# shellcheck disable=SC2086 # one word a check
run_checks ${PELLMORA_WINE_CHECKS:-a b c d e f}
echo "Windows tray checks passed; screenshots in $out"
