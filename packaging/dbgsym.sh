#!/bin/sh
# Brings the debug-symbol package CPack makes up to what Debian's own build tools make:
# CPack writes its md5sums with the paths of its scratch folder and leaves the symbol
# files executable and uncompressed, and the package has no documentation folder.
#
# usage: dbgsym.sh PACKAGE.ddeb     (rewrites it in place)
set -eu

ddeb=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

root=$work/root
dpkg-deb -R "$ddeb" "$root"
package=$(dpkg-deb -f "$ddeb" Package)

find "$root/usr/lib/debug" -type f -name '*.debug' | while read -r symbols; do
    objcopy --compress-debug-sections "$symbols"
    chmod 0644 "$symbols"
done
# As in every dbgsym package, the documentation is the program package's own, on which
# this one depends at the same version.
mkdir -p "$root/usr/share/doc"
ln -s "${package%-dbgsym}" "$root/usr/share/doc/$package"

(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/md5sums"
# The installed size changed with the compression.
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -i "s/^Installed-Size: .*/Installed-Size: $size/" "$root/DEBIAN/control"

dpkg-deb --root-owner-group --build "$root" "$ddeb" >/dev/null
