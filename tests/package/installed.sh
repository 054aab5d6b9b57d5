#!/usr/bin/env bash
# Run by scratch-root.sh inside the scratch root, as root, with HOME set to the home of the
# user who will start the program and tests/e2e/poll.sh copied beside it: installs the
# package with apt-get as a user would, checks the installed files, starts the program from
# its menu entry on a virtual display (screenshot in SHOT_FOLDER), and removes the package
# again.
#
# usage: installed.sh PACKAGE APPLICATION_ID SHOT_FOLDER
set -euo pipefail

deb=$1 app_id=$2 shots=$3
mkdir -p "$shots"

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
# shellcheck source=../e2e/poll.sh
. "$(dirname "$0")/poll.sh"

if [ "${4:-}" = on-display ]; then
    # The program as the user starts it from the menu, with settings that tick "Start With
    # Windows?": restoring the box writes the start-with-login entry at once.
    export XDG_CONFIG_HOME=$HOME/.config XDG_RUNTIME_DIR=/tmp/runtime QT_QPA_PLATFORM=xcb
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
    mkdir -p "$XDG_CONFIG_HOME/pellmora" "$HOME/work"
    printf '[start]\nautoboot=1\n' >"$XDG_CONFIG_HOME/pellmora/pellmora.ini"
    cd "$HOME/work"
    gio launch "/usr/share/applications/$app_id.desktop" || fail "the menu entry did not launch"
    window=$(timeout 20 xdotool search --sync --onlyvisible \
        --name '^Pellmora, Folder Back-up Utility by ' 2>/dev/null | head -1) || true
    [ -n "$window" ] || fail "no main window after launching the menu entry"
    pid=$(xdotool getwindowpid "$window")
    # Docks and task switchers group the window with its menu entry by the window's class.
    menu_entry=/usr/share/applications/$app_id.desktop
    window_class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = ".*", "\(.*\)"$/\1/p')
    entry_class=$(sed -n 's/^StartupWMClass=//p' "$menu_entry")
    [ -n "$window_class" ] && [ "$window_class" = "$entry_class" ] ||
        fail "the window's class '$window_class' is not the menu entry's '$entry_class'"
    [ "$(readlink "/proc/$pid/exe")" = /usr/bin/pellmora ] ||
        fail "the window belongs to $(readlink "/proc/$pid/exe"), not /usr/bin/pellmora"
    sleep 0.5 # let the window paint
    import -window root "$shots/installed-from-menu.png"

    # What the programs need must come with the package on a machine that lacks it: every
    # shared object that the two programs and the Qt platform plugin the running window
    # loaded link against belongs to a package the dependencies pull in. (Qt also opens
    # some libraries only where they are installed, such as libXcursor; those are not
    # needed.)
    closure=$(apt-cache depends --recurse --installed --no-recommends --no-suggests \
        --no-conflicts --no-breaks --no-replaces --no-enhances pellmora |
        grep -v '^ ' | sed 's/:.*//' | sort -u)
    platform_plugin=$(awk '$6 ~ /qt6\/plugins\/platforms\// {print $6}' "/proc/$pid/maps" |
        sort -u)
    [ -n "$platform_plugin" ] || fail "the running program shows no Qt platform plugin"
    needed=$(ldd /usr/bin/pellmora /usr/bin/pellmora-sync $platform_plugin |
        awk '$2 == "=>" && $3 ~ /^\// {print $3}' | xargs -r realpath | sort -u)
    [ -n "$needed" ] || fail "ldd shows no libraries"
    unlisted=()
    while read -r object; do
        owner=$(dpkg -S "$object" 2>/dev/null || dpkg -S "${object#/usr}" 2>/dev/null || true)
        owner=${owner%%:*}
        grep -qx "${owner:-none}" <<<"$closure" || unlisted+=("$object (${owner:-no package})")
    done <<<"$(printf '%s\n' $needed $platform_plugin)"
    [ ${#unlisted[@]} -eq 0 ] ||
        fail "needed, but not pulled in by the package's dependencies: ${unlisted[*]}"
    echo "the programs and $(basename $platform_plugin) need $(wc -l <<<"$needed") libraries," \
        "all from the $(wc -l <<<"$closure") packages the dependencies pull in"

    entry=$XDG_CONFIG_HOME/autostart/pellmora.desktop
    poll '[ -f "$entry" ]' 10 || fail "no start-with-login entry was written"
    grep -qx 'Exec="/usr/bin/pellmora"' "$entry" ||
        fail "the start-with-login entry does not name the installed program: $(cat "$entry")"
    # Once the package is removed the entry is passed over, not started and failing.
    grep -qx 'TryExec=/usr/bin/pellmora' "$entry" && grep -qx "Icon=$app_id" "$entry" ||
        fail "the start-with-login entry lacks TryExec or Icon: $(cat "$entry")"
    echo "start-with-login entry: $(grep -E '^(Exec|TryExec|Icon)=' "$entry" | tr '\n' ' ')"

    kill "$pid"
    poll '! kill -0 $pid 2>/dev/null' 10 || fail "the program did not end on SIGTERM"
    exit 0
fi

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q --no-install-recommends "$deb" >/tmp/apt-install.log 2>&1 ||
    fail "apt-get install failed: $(cat /tmp/apt-install.log)"
[ "$(dpkg-query -W -f='${Status}' pellmora)" = "install ok installed" ] || fail "not installed"
version=$(dpkg-query -W -f='${Version}' pellmora)

[ "$(command -v pellmora)" = /usr/bin/pellmora ] || fail "pellmora is not on PATH"
[ "$(pellmora-sync --version)" = "pellmora-sync $version" ] ||
    fail "pellmora-sync --version says '$(pellmora-sync --version)', the package is $version"
mkdir -p /tmp/sync/source/sub
echo kept >/tmp/sync/source/sub/file.txt
pellmora-sync /tmp/sync/source /tmp/sync/destination >/dev/null || fail "pellmora-sync run failed"
[ "$(cat /tmp/sync/destination/sub/file.txt)" = kept ] || fail "pellmora-sync copied nothing"
# The unit template starts the program where the package put it, and stops for good on
# wrong usage: a misspelt setting gives an empty operand, which no later run would mend.
unit=/usr/lib/systemd/user/pellmora-sync@.service
exec_path=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
[ "$exec_path" = /usr/bin/pellmora-sync ] || fail "the unit starts '$exec_path'"
grep -qx 'RestartPreventExitStatus=2' "$unit" || fail "the unit restarts after wrong usage"
grep -q '%I\.conf$' "$unit" || fail "the unit does not read a pair name with spaces"
status=0
timeout 10 pellmora-sync --every 1s -- "" /tmp/sync/destination 2>/dev/null || status=$?
[ "$status" = 2 ] || fail "an empty SOURCE with --every gave exit status $status, not 2"
for page in pellmora pellmora-sync; do
    [ "$(man -w $page)" = "/usr/share/man/man1/$page.1.gz" ] || fail "man does not find $page's page"
done
# Where the icon theme has a cache (gtk-update-icon-cache installed), menus look icons up
# in it, and the install must have rebuilt it.
cache=/usr/share/icons/hicolor/icon-theme.cache
if [ -f "$cache" ]; then
    grep -aq "$app_id" "$cache" || fail "the hicolor icon cache does not know the icon"
fi
echo "installed: pellmora $version; $(pellmora-sync --version); man pages and icon in place"

xvfb-run -a -s "-screen 0 1024x768x24" env -u DBUS_SESSION_BUS_ADDRESS \
    bash "$0" "$deb" "$app_id" "$shots" on-display || fail "the installed program failed on screen"

apt-get remove -y -q pellmora >/tmp/apt-remove.log 2>&1 ||
    fail "apt-get remove failed: $(cat /tmp/apt-remove.log)"
status=$(dpkg-query -W -f='${db:Status-Abbrev}' pellmora 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = "un " ] ||
    fail "after removal dpkg still holds pellmora as '$status' (config files?)"
hash -r
! command -v pellmora-sync >/dev/null || fail "pellmora-sync is still on PATH"
echo "removed"
