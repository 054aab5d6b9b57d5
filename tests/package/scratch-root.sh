#!/usr/bin/env bash
# Run by deb.sh inside mount, network and process namespaces of its own: lays a writable
# overlay over /, runs installed.sh in it with chroot, and then reads the overlay's upper
# layer, which holds every file the install and the removal made, changed or deleted.
# The mounts and every process started here end with the namespaces.
#
# usage: scratch-root.sh SCRATCH_FOLDER PACKAGE INSTALLED_SH OUTPUT_FOLDER APPLICATION_ID
set -euo pipefail

scratch=$1 deb=$2 inside=$3 out=$4 app_id=$5
# The user's own home, whose settings may stay after the removal.
user_home=/home/pellmora-user

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

mount -t tmpfs scratch "$scratch"
upper=$scratch/upper root=$scratch/root
mkdir "$upper" "$scratch/work" "$root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$upper,workdir=$scratch/work" "$root"
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmp "$root/tmp"
mount -t tmpfs run "$root/run"
# installed.sh sources poll.sh from its own folder.
cp "$deb" "$inside" "$(dirname "$inside")/poll.sh" "$root/tmp/"

chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    HOME="$user_home" bash "/tmp/$(basename "$inside")" "/tmp/$(basename "$deb")" "$app_id" /tmp/shots ||
    fail "installed.sh failed"
cp "$root"/tmp/shots/*.png "$out/" 2>/dev/null || true

# What the removal left behind. The package manager's own records and logs change with any
# install, and the user's home keeps the settings the program wrote there; every other
# path the upper layer holds is either a folder that was there before, or a file the
# system already had and that names nothing of the program now.
bookkeeping='^(var/lib/dpkg|var/lib/apt|var/cache|var/log|var/lib/ucf|etc/ld\.so\.cache$)'
left=()
while IFS= read -r -d '' path; do
    relative=${path#"$upper"/}
    [[ $relative =~ $bookkeeping ]] && continue
    [[ /$relative == "$user_home" || /$relative == "$user_home"/* ]] && continue
    if [ -c "$path" ] && [ "$(stat -c '%t:%T' "$path")" = 0:0 ]; then
        left+=("deleted /$relative")
    elif [ -d "$path" ] && ! [ -L "$path" ]; then
        [ -d "/$relative" ] || left+=("new folder /$relative")
    elif ! [ -e "/$relative" ] && ! [ -L "/$relative" ]; then
        left+=("new file /$relative")
    elif grep -aqi pellmora "$path"; then
        left+=("changed /$relative still names pellmora")
    fi
done < <(find "$upper" -mindepth 1 -print0)
if [ ${#left[@]} -gt 0 ]; then
    printf '  %s\n' "${left[@]}" >&2
    fail "the removal left these behind"
fi
echo "after removal, the user's home holds:"
(cd "$upper$user_home" && find . -type f | sed 's|^\./|  |' | sort)
# The settings the program wrote are the user's and stay.
[ -f "$upper$user_home/.config/pellmora/pellmora.ini" ] || fail "the user's settings went"
