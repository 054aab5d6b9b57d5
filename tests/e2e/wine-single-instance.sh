#!/usr/bin/env bash
# The Windows edition's one program per user and desktop, and its windows in a high-contrast
# colour scheme: pellmora.exe under Wine on the X display it is run on (xvfb-run gives one),
# next to trayer, in a Wine prefix of its own whose system colours are light text on black:
#   a) a first start with the hide flag stored starts hidden; a second start ends at once
#      with status 0, the first program's window comes up, and one pellmora.exe runs;
#   b) the main window, the About box and the help window in the high-contrast scheme
#      (screenshots, and the labels' text colour read from the screen);
#   c) --version beside the running program prints and ends.
# Screenshots go to OUTPUT_FOLDER.
#
# usage: wine-single-instance.sh PELLMORA.EXE WIN_PROBE.EXE OUTPUT_FOLDER
set -euo pipefail

program=$1
probe_exe=$2
out=$3
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

# The pellmora.exe processes of this check's Wine prefix.
programs() {
    local p
    for p in $(pgrep -f 'pellmora\.exe' || true); do
        tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qx "WINEPREFIX=$WINEPREFIX" &&
            echo "$p"
    done || true
}

make_wine_prefix
# A high-contrast scheme (light text on black faces), with visual styles off as Windows
# turns them off for such a scheme, and the stored hide flag.
cat >"$work/settings.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\ThemeManager]
"ThemeActive"="0"

[HKEY_CURRENT_USER\Control Panel\Colors]
"ButtonFace"="0 0 0"
"ButtonText"="255 255 0"
"Window"="0 0 0"
"WindowText"="255 255 255"
"ButtonHilight"="255 255 255"
"ButtonShadow"="128 128 128"
"ButtonLight"="192 192 192"
"ButtonDkShadow"="255 255 255"
"InfoWindow"="0 0 0"
"InfoText"="255 255 255"
"Hilight"="0 128 255"
"HilightText"="255 255 255"
"GrayText"="0 255 0"
"Menu"="0 0 0"
"MenuText"="255 255 255"
"ActiveTitle"="128 0 128"
"TitleText"="255 255 255"

[HKEY_CURRENT_USER\Software\VB and VBA Program Settings\pellmora\start]
"hide"="1"
REG
"$wine" regedit /S "$(windows_path "$work/settings.reg")" >/dev/null 2>&1
"$wineserver" -w

start_tray

# a) Hidden first start, then a second start.
launch first
first=$pid
poll 'xwininfo -id "$panel" -tree 2>/dev/null | grep -q "\"explorer.exe\""' 30 ||
    fail "the first start docked no tray icon within 30 s"
sleep 2 # the rest of the start-up
[ -z "$(visible_mains)" ] || fail "with the hide flag stored the first start showed its window"
[ "$(programs | wc -l)" -eq 1 ] || fail "$(programs | wc -l) programs run after the first start"

status=0
timeout 60 "$wine" "$program" >"$work/second.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the second start ended with status $status"
poll '[ -n "$(visible_mains)" ]' 10 || fail "the second start did not bring the first's window up"
kill -0 "$first" 2>/dev/null || fail "the first program ended"
[ "$(programs | wc -l)" -eq 1 ] || fail "$(programs | wc -l) programs run after the second start"
echo "a) the second start ended with status 0, the first's window came up, one program runs"

# b) Its windows in the high-contrast scheme.
main=$(visible_mains | head -1)
window_shot "$main" b-main-high-contrast
# The labels' text is the scheme's yellow: look for it where "Back up Every:" is.
convert "$out/b-main-high-contrast.png" -crop 160x70+0+0 +repage -format %c histogram:info:- \
    >"$work/colours.txt"
grep -q '#FFFF00' "$work/colours.txt" ||
    fail "no text in the scheme's text colour (yellow) in the window's corner: $(sort -rn "$work/colours.txt" | head -3)"
before=$(xdotool search --onlyvisible --name '.*' 2>/dev/null | sort)
click_control "&About"
about=
poll 'about=$(xdotool search --onlyvisible --name "^About Pellmora$" 2>/dev/null | head -1); [ -n "$about" ]' 10 ||
    fail "the About box did not open"
window_shot "$about" b-about-high-contrast
xdotool key --window "$about" Escape
click_control "H&elp"
help=
poll 'help=$(xdotool search --onlyvisible --name "^Pellmora help$" 2>/dev/null | head -1); [ -n "$help" ]' 10 ||
    fail "the help window did not open"
window_shot "$help" b-help-high-contrast
echo "b) main window, About box and help window shown in the high-contrast scheme"

# c) --version beside the running program.
version=$(timeout 60 "$wine" "$program" --version 2>/dev/null | tr -d '\r') ||
    fail "--version beside the running program failed"
[ "$version" = "pellmora 1.0.0" ] || fail "--version printed '$version'"
[ "$(programs | wc -l)" -eq 1 ] || fail "$(programs | wc -l) programs run after --version"
echo "c) --version beside the running program printed '$version'"
echo "Windows single-instance and colour checks passed; screenshots in $out"
