#!/usr/bin/env bash
# Builds the Debian package with CPack, checks what it holds, and installs it with apt-get
# into a scratch copy of this machine: an overlay over / in mount, network and process
# namespaces of their own, so the machine itself is never changed and nothing the test
# starts outlives it. There (installed.sh) the installed program is started from its menu
# entry under Xvfb, the package is removed again, and the overlay's upper layer shows what
# the install and the removal left behind.
#
# usage: deb.sh BUILD_FOLDER OUTPUT_FOLDER     (as root; exits 77, "skipped", otherwise)
set -euo pipefail

build=$(realpath "$1")
out=$(realpath -m "$2")
here=$(dirname "$(realpath "$0")")
mkdir -p "$out"
rm -f "$out"/*.png "$out"/*.deb "$out"/*.ddeb

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if [ "$(id -u)" -ne 0 ] || ! grep -qw overlay /proc/filesystems; then
    echo "SKIP: installing the package into a scratch root needs root and overlayfs" >&2
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- the package -------------------------------------------------------------------------
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
debs=("$work"/cpack/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
ddebs=("$work"/cpack/*.ddeb)
[ ${#ddebs[@]} -eq 1 ] && [ -f "${ddebs[0]}" ] || fail "cpack made no debug-symbol package: ${ddebs[*]}"
ddeb=${ddebs[0]}
cp "$deb" "$ddeb" "$out/"
echo "packages: $(basename "$deb") $(basename "$ddeb")"

field() {
    dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = pellmora ] || fail "package name '$(field Package)'"
depends=$(field Depends)
echo "Depends: $depends"
# Versioned library dependencies only come from dpkg-shlibdeps reading the binaries.
for dependency in 'libc6 (>=' 'libstdc++6 (>=' 'libqt6core6 (>=' 'libqt6widgets6 (>=' \
    'libqt6gui6 (>=' 'qt6-qpa-plugins'; do
    [[ $depends == *"$dependency"* ]] || fail "Depends lacks '$dependency': $depends"
done

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' | sort >"$work/contents"
# Desktops know the program by one name: the menu entry's, the metainfo's and the icon's.
app_id=$(sed -n 's|^/usr/share/applications/\(.*\)\.desktop$|\1|p' "$work/contents")
[ -n "$app_id" ] && [ "$(wc -l <<<"$app_id")" -eq 1 ] || fail "not one menu entry: '$app_id'"
echo "application id: $app_id"
for path in /usr/bin/pellmora /usr/bin/pellmora-sync /usr/share/metainfo/$app_id.metainfo.xml \
    /usr/share/man/man1/pellmora.1.gz /usr/share/man/man1/pellmora-sync.1.gz \
    /usr/share/doc/pellmora/copyright /usr/share/doc/pellmora/changelog.gz \
    /usr/share/icons/hicolor/scalable/apps/$app_id.svg \
    /usr/share/icons/hicolor/{16x16,24x24,32x32,48x48,64x64,128x128,256x256}/apps/$app_id.png; do
    grep -qx "$path" "$work/contents" || fail "the package lacks $path"
done
# Nothing of the build tree or the tests goes along.
if grep -E 'test|/build|\.a$|\.h$' "$work/contents"; then
    fail "the package holds files that belong to the build"
fi

# What a Debian maintainer runs on a package: any error or warning fails, and so does a
# section the binaries do not need.
lintian_status=0
lintian -EvIL +pedantic --tag-display-limit 0 "$deb" "$ddeb" >"$work/lintian.log" 2>&1 ||
    lintian_status=$?
cp "$work/lintian.log" "$out/"
# 1 is "found errors", which the check below reports; more is lintian failing to run.
[ "$lintian_status" -le 1 ] || fail "lintian could not check the package: $(cat "$work/lintian.log")"
if grep -E '^(E|W): |^[IP]: .*(binary-has-unneeded-section|unstripped)' \
    "$work/lintian.log"; then
    fail "lintian finds the package wanting (all it says is in $out/lintian.log)"
fi
echo "lintian: $(grep -cE '^[EWIPX]: ' "$work/lintian.log") remarks, none an error or a warning"

dpkg-deb -x "$deb" "$work/unpacked"
for program in pellmora pellmora-sync; do
    file "$work/unpacked/usr/bin/$program" | grep -q ', stripped$' ||
        fail "$program is not stripped: $(file "$work/unpacked/usr/bin/$program")"
done

# The symbols a stripped program lost are found again by its build ID, as a debugger looks
# for them once pellmora-dbgsym is installed: line numbers of the source come back.
[ "$(dpkg-deb -f "$ddeb" Depends)" = "pellmora (= $(field Version))" ] ||
    fail "the debug symbols do not depend on this very package: $(dpkg-deb -f "$ddeb" Depends)"
dpkg-deb -x "$ddeb" "$work/dbgsym"
for program in pellmora pellmora-sync; do
    id=$(readelf -n "$work/unpacked/usr/bin/$program" | sed -n 's/.*Build ID: //p')
    symbols=$work/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    [ -n "$id" ] && [ -f "$symbols" ] || fail "no debug symbols for $program (build ID '$id')"
    where=$(gdb -nx -batch -iex "set debug-file-directory $work/dbgsym/usr/lib/debug" \
        -ex 'info line main' "$work/unpacked/usr/bin/$program" 2>&1)
    grep -q '^Line [0-9]* of ".*main.*\.cpp"' <<<"$where" ||
        fail "gdb finds no source line for $program's main with the debug symbols: $where"
done
echo "debug symbols: found by build ID for both programs"
docs=$work/unpacked/usr/share/doc/pellmora
head -1 "$docs/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not machine-readable: $(head -3 "$docs/copyright")"
zcat "$docs/changelog.gz" | head -1 | grep -q "^pellmora ($(field Version)) " ||
    fail "the changelog does not begin with this version: $(zcat "$docs/changelog.gz" | head -1)"
menu_entry=$work/unpacked/usr/share/applications/$app_id.desktop
desktop-file-validate "$menu_entry" || fail "desktop entry not valid"
grep -qx "Icon=$app_id" "$menu_entry" || fail "the menu entry names another icon"
appstreamcli validate --no-net --pedantic \
    "$work/unpacked/usr/share/metainfo/$app_id.metainfo.xml" >"$work/appstream.log" 2>&1 ||
    fail "metainfo not valid: $(cat "$work/appstream.log")"
# groff's warnings about the manual pages' markup go to standard error.
for page in pellmora pellmora-sync; do
    man_warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l "$work/unpacked/usr/share/man/man1/$page.1.gz" 2>&1 \
        >"$work/$page.txt")
    [ -z "$man_warnings" ] || fail "manual page $page warnings: $man_warnings"
    grep -q 'SEE ALSO' "$work/$page.txt" ||
        fail "manual page $page did not render: $(cat "$work/$page.txt")"
done
grep -q 'EXIT STATUS' "$work/pellmora-sync.txt" || fail "pellmora-sync's page lacks its exit codes"
# "on Folder Change" only reports changes; no text the user reads may promise a backup when
# the source changes.
zcat "$docs/changelog.gz" >"$work/changelog.txt"
field Description >"$work/description.txt"
"$work/unpacked/usr/bin/pellmora" --help >"$work/help.txt"
claims=$(grep -il 'when the source folder changes\|whenever the source folder\|when it changes' \
    "$work"/{pellmora,pellmora-sync,changelog,description,help}.txt \
    "$work/unpacked/usr/share/metainfo/$app_id.metainfo.xml" || true)
[ -z "$claims" ] || fail "these texts say a change of the source starts a backup: $claims"
for size in 16 24 32 48 64 128 256; do
    got=$(identify -format '%wx%h' \
        "$work/unpacked/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png")
    [ "$got" = "${size}x$size" ] || fail "the ${size}x$size icon is $got"
done

# --- installed into a scratch root -----------------------------------------------------------
scratch=$work/scratch
mkdir "$scratch"
cp "$deb" "$here/installed.sh" "$here/../e2e/poll.sh" "$work/"
status=0
unshare --mount --net --pid --fork --propagation private \
    bash "$here/scratch-root.sh" "$scratch" "$work/$(basename "$deb")" "$work/installed.sh" \
    "$out" "$app_id" || status=$?
[ "$status" -eq 0 ] || fail "the installed package failed its checks (status $status)"
echo "PASS"
