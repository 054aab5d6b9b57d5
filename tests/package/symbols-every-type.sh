#!/usr/bin/env bash
# The Debian package splits the programs' symbols into a package of their own, and lintian
# rejects one that holds files without symbols. Configures the project afresh in each build
# type a packager may choose and checks that every source the shipped programs are built from
# is compiled with debug information. Configuring alone is enough: the flags decide it, and a
# full build per type would cost minutes for what compile_commands.json already says.
#
# usage: symbols-every-type.sh SOURCE_FOLDER
set -euo pipefail

source=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for type in Release RelWithDebInfo Debug MinSizeRel; do
    cmake -S "$source" -B "$work/$type" -G Ninja -DCMAKE_BUILD_TYPE="$type" \
        -DPELLMORA_BUILD_TESTS=OFF >"$work/$type.log" 2>&1 ||
        { echo "FAIL: configuring a $type build failed: $(cat "$work/$type.log")" >&2; exit 1; }
    commands=$work/$type/compile_commands.json
    [ -s "$commands" ] || { echo "FAIL: $type: no compile_commands.json" >&2; exit 1; }
    # One line per source compiled without -g (the commands are JSON strings, one per entry).
    missing=$(python3 - "$commands" <<'PY'
import json, shlex, sys
for entry in json.load(open(sys.argv[1])):
    args = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
    if not any(a == "-g" or (a.startswith("-g") and a[2:3].isdigit()) or a.startswith("-ggdb") for a in args):
        print(entry["file"])
PY
)
    total=$(python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))))' "$commands")
    if [ -n "$missing" ]; then
        echo "FAIL: a $type build compiles these without debug information:" >&2
        echo "$missing" >&2
        status=1
    else
        echo "$type: all $total sources compiled with debug information"
    fi
done
exit "$status"
