# What the real-window checks share, sourced by each: a scratch folder removed at the end
# with every process the check started, failing with the logs, waiting, starting and ending
# the program, window geometry and screenshots, the tray host (trayer), checks that report
# on their own, and for the Windows edition a Wine prefix of the check's own with Wine's
# Tahoma.
#
# A script sources it with `program` set to the program under check and `out` to its
# screenshot folder (or empty), then calls what it needs. It sets `work`; processes it
# starts go into `e2e_pids` for the clean-up.
# shellcheck shell=bash

# shellcheck source=poll.sh
. "$(dirname "${BASH_SOURCE[0]}")/poll.sh"

caption='^Pellmora, Folder Back-up Utility by '

if [ -n "${out:-}" ]; then
    mkdir -p "$out"
    rm -f "$out"/*.png
fi
work=$(mktemp -d)
e2e_pids=()
tray_pid=
wine=
wineserver=
e2e_cleanup() {
    local p
    [ -z "$wineserver" ] || "$wineserver" -k 2>/dev/null || true
    for p in "${e2e_pids[@]}" "$tray_pid"; do
        [ -n "$p" ] || continue
        kill "$p" 2>/dev/null || true
        wait "$p" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap e2e_cleanup EXIT

# Fails the check with MESSAGE and what the logs in the scratch folder hold, unless the
# script shows its logs itself (e2e_fail_logs=0).
e2e_fail_logs=1
fail() {
    echo "FAIL: $*" >&2
    [ "$e2e_fail_logs" = 1 ] || exit 1
    local log
    for log in "$work"/*.log; do
        [ -s "$log" ] && sed "s|^|  $(basename "$log"): |" "$log" >&2
    done
    exit 1
}

# Starts the program, under Wine once make_wine_prefix has run, in the scratch folder with
# its output in pellmora-NAME.log; its process in `pid`, the moment in `launched_at`.
pid=
launch() {
    cd "$work"
    ${wine:+"$wine"} "$program" >"$work/pellmora-$1.log" 2>&1 &
    pid=$!
    e2e_pids+=("$pid")
    launched_at=$(date +%s.%N)
}
# Ends the program launch started. Under Wine the prefix's server goes with it, and Wine's
# tray host with that, so that the next start finds an empty tray.
stop_program() {
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    pid=
    if [ -n "$wineserver" ]; then
        "$wineserver" -k 2>/dev/null || true
        "$wineserver" -w 2>/dev/null || true
    fi
}
# Seconds, to a tenth, from the moment $1 (date +%s.%N) until now.
seconds_since() {
    awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}'
}

# Runs check_X for each X given, each in a subshell of its own, so that one fault does not
# hide the others; fails at the end with the checks that failed.
run_checks() {
    local check status failed=()
    for check in "$@"; do
        set +e
        (
            set -e
            "check_$check"
        )
        status=$?
        set -e
        [ "$status" -eq 0 ] || failed+=("$check")
    done
    [ ${#failed[@]} -eq 0 ] || fail "checks failed: ${failed[*]} (screenshots in $out)"
}
# Ends a check's program (NAME as launched, after the check's status): its log helps only
# when the check failed. A check sets it as its trap: trap 'end_check $? NAME' EXIT.
end_check() {
    stop_program
    if [ "$1" -ne 0 ] && [ -s "$work/pellmora-$2.log" ]; then
        sed 's/^/  pellmora: /' "$work/pellmora-$2.log" >&2
    fi
}

# A source tree with a nested folder and a name with a space, and an empty backup folder.
make_source() {
    mkdir -p "$1/Letters/2024" "$2"
    printf 'plans\n' >"$1/notes.txt"
    head -c 300000 /dev/urandom >"$1/photo.jpg"
    printf 'dear\n' >"$1/Letters/to bank.txt"
    printf 'old\n' >"$1/Letters/2024/march.txt"
    touch -d '2024-03-01 12:00:00' "$1/Letters/2024/march.txt"
}
# Relative name, size and modification second of every file under a folder.
listing() {
    (cd "$1" && find . -type f -printf '%P %s %Ts\n' | sort)
}

# "x y width height" of a window on the screen.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                             /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
visible_mains() {
    xdotool search --onlyvisible --name "$caption" 2>/dev/null || true
}
visible_main() {
    visible_mains | head -1
}
screen_shot() {
    import -window root "$out/$1.png"
}
# Keeps the part of the screen window $1 covers, with a margin of $3 pixels, as $2.
window_shot() {
    local x y w h margin=${3:-0}
    sleep 0.7 # let the window paint
    read -r x y w h < <(geometry "$1")
    import -window root "$work/screen.png"
    x=$((x - margin < 0 ? 0 : x - margin))
    y=$((y - margin < 0 ? 0 : y - margin))
    convert "$work/screen.png" -crop "$((w + 2 * margin))x$((h + 2 * margin))+$x+$y" +repage \
        "$out/$2.png"
}
# The tray's corner of the screen: the panel, and room for a menu below it.
tray_shot() {
    sleep 0.3
    import -window root "$work/screen.png"
    convert "$work/screen.png" -gravity NorthEast -crop 260x200+0+0 +repage "$out/$1.png"
}

# The tray host, on the top edge at the right, growing with its icons. Sets panel and
# empty_panel_width.
start_tray() {
    trayer --edge top --align right --widthtype request --height 32 --expand true \
        --transparent false --tint 0xc0c0c0 --SetDockType true --SetPartialStrut false \
        >"$work/trayer.out" 2>&1 &
    tray_pid=$!
    panel=$(timeout 15 xdotool search --sync --classname '^panel$' 2>/dev/null | head -1) || true
    [ -n "$panel" ] || fail "trayer did not start: $(cat "$work/trayer.out")"
    empty_panel_width=$(panel_width)
}
panel_width() {
    local w
    read -r _ _ w _ < <(geometry "$panel")
    echo "$w"
}
# The program's one icon in the tray (its window, from the script's own tray_icons), waiting
# up to tray_icon_wait seconds for it to dock.
tray_icon_wait=15
tray_icon() {
    local icons
    poll '[ -n "$(tray_icons)" ]' "$tray_icon_wait" ||
        fail "no tray icon appeared within $tray_icon_wait s"
    icons=$(tray_icons)
    [ "$(wc -l <<<"$icons")" -eq 1 ] || fail "the program docked $(wc -l <<<"$icons") tray icons"
    echo "$icons"
}
# After Exit from the tray menu: the program ends within 10 s, and the tray gives the icon's
# room back within $1 seconds. Sets exit_status to the program's.
ended_by_exit() {
    poll '! kill -0 "$pid" 2>/dev/null' 10 || fail "the program still runs 10 s after Exit"
    exit_status=0
    wait "$pid" || exit_status=$?
    pid=
    poll '[ "$(panel_width)" -eq "$empty_panel_width" ]' "$1" ||
        fail "the tray keeps room for an icon after Exit (panel $(panel_width) px, empty $empty_panel_width px)"
}
# The middle of window $1 on the screen: "x y".
icon_centre() {
    local x y w h
    read -r x y w h < <(geometry "$1")
    echo "$((x + w / 2)) $((y + h / 2))"
}

# A Wine prefix of the check's own, made now, with Wine's own Tahoma (fonts-wine) so that
# windows measure as they do on Windows. Sets wine and wineserver.
make_wine_prefix() {
    export WINEPREFIX=$work/prefix
    export WINEDEBUG=-all
    # No Mono, no Gecko, and no debugger waiting for a user if the program crashes.
    export WINEDLLOVERRIDES="mscoree,mshtml,winedbg.exe="
    wine=$(command -v wine64 || true)
    [ -n "$wine" ] || wine=/usr/lib/wine/wine64
    wineserver=$(command -v wineserver || true)
    [ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
    echo "$(basename "$0"): making a Wine prefix" >&2
    "$wine" wineboot --init >/dev/null 2>&1
    "$wineserver" -w
    cp /usr/share/wine/fonts/tahoma*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null ||
        echo "$(basename "$0"): no Tahoma (package fonts-wine); captions may be cut" >&2
}
# win_probe.exe (in probe_exe) on the running program's windows.
probe() {
    "$wine" "$probe_exe" "$@" 2>/dev/null | tr -d '\r'
}
# Clicks the control of the main window with caption (or @CLASS:N) $1.
click_control() {
    local x y
    read -r x y < <(probe where "$1") || fail "no control '$1' in the main window"
    xdotool mousemove "$x" "$y"
    sleep 0.2
    xdotool click 1
}
# A Windows path for a folder of this machine: Wine shows the root as drive Z.
windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}
