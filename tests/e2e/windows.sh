#!/usr/bin/env bash
# Starts the real window program on the X display it is run on (xvfb-run gives one) and
# checks what the X server sees of the main window, the help window and the About box:
# sizes, places, the fixed border, the access keys, one window each. It also leaves a
# screenshot of each window in OUTPUT_FOLDER, for people to compare with the layout.
#
# usage: windows.sh PELLMORA OUTPUT_FOLDER
set -euo pipefail

program=$1
out=$2
mkdir -p "$out"
rm -f "$out"/*.png

work=$(mktemp -d)
pid=
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

export XDG_CONFIG_HOME=$work/config
unset PELLMORA_REGISTRY_FILE # no registry values: System Info shows its message
mkdir -p "$work/current/alpha" "$work/current/beta"
cd "$work/current"
"$program" &
pid=$!

# The id of the visible window whose title matches, waiting for it to map.
window_named() {
    timeout 15 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -1
}
visible_count() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l
}
gone() {
    for _ in $(seq 50); do
        [ "$(visible_count "$1")" -eq 0 ] && return 0
        sleep 0.1
    done
    return 1
}
# "x y width height" of a window's client area on the screen.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                             /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
expect_geometry() {
    local got
    got=$(geometry "$1")
    [ "$got" = "$2" ] || fail "$3: geometry '$got', expected '$2'"
}
# Grabs the whole screen and keeps the window's part of it.
shoot() {
    local x y w h
    sleep 0.5 # let the window paint
    read -r x y w h < <(geometry "$1")
    import -window root "$out/$2-screen.png"
    convert "$out/$2-screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/$2.png"
    rm -f "$out/$2-screen.png"
}
# A click on the main window at x, y of its client area.
click_main() {
    xdotool mousemove --window "$main" "$1" "$2"
    sleep 0.2
    xdotool click 1
}
press() {
    xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
    sleep 0.2
    xdotool key --clearmodifiers "$2"
}

# At 96 DPI a pixel is 15 twips: 11235 x 6735 twips is 749 x 449.
main=$(window_named '^Pellmora, Folder Back-up Utility by ') || fail "the main window never mapped"
[ -n "$main" ] || fail "the main window never mapped"
read -r _ _ w h < <(geometry "$main")
[ "$w $h" = "749 449" ] || fail "main window client area ${w}x${h}, expected 749x449"
hints=$(xprop -id "$main" WM_NORMAL_HINTS)
grep -q "minimum size: 749 by 449" <<<"$hints" || fail "main window can be made smaller: $hints"
grep -q "maximum size: 749 by 449" <<<"$hints" || fail "main window can be made larger: $hints"
# Motif hints: functions and decorations without minimise (8, 32) or maximise (16, 64).
read -r _ functions decorations _ < <(xprop -id "$main" _MOTIF_WM_HINTS | tr -d ',' | awk '{print $3, $4, $5, $6, $7}')
(((functions & 0x18) == 0 && (decorations & 0x60) == 0)) ||
    fail "main window offers minimise or maximise (functions $functions, decorations $decorations)"
shoot "$main" main

# Help by a click on its button, twice: one window. "H&elp" is at 7680, 120 (512, 8 px).
click_main 548 16
help=$(window_named '^Pellmora help$') || fail "Help did not open its window"
[ -n "$help" ] || fail "Help did not open its window"
click_main 548 16
sleep 0.5
[ "$(visible_count '^Pellmora help$')" -eq 1 ] || fail "a second Help click opened a second window"
read -r _ _ w h < <(geometry "$help")
[ "$w $h" = "464 108" ] || fail "help window client area ${w}x${h}, expected 464x108"
shoot "$help" help

# About by its access key; it sits at 2340, 1935 twips from the screen's corner.
press "$main" alt+a
about=$(window_named '^About Pellmora$') || fail "Alt+A did not open the About box"
[ -n "$about" ] || fail "Alt+A did not open the About box"
expect_geometry "$about" "156 129 382 237" "About box"
press "$main" alt+a
sleep 0.5
[ "$(visible_count '^About Pellmora$')" -eq 1 ] || fail "a second About opened a second box"
shoot "$about" about

# System Info finds no registry values here, so it says so in the program's message box.
press "$about" alt+s
box=$(window_named '^Pellmora$') || fail "System Info showed no message"
[ -n "$box" ] || fail "System Info showed no message"
shoot "$box" sysinfo-message
press "$box" Return
gone '^Pellmora$' || fail "the message box did not close on Enter"

# Esc closes the About box.
press "$about" Escape
gone '^About Pellmora$' || fail "Esc did not close the About box"

kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"
echo "windows checked; screenshots in $out"
