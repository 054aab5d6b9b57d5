# poll, sourced by the real-window checks (through lib.sh) and by the package check's
# installed.sh, which runs inside a scratch root and gets a copy of this file beside it.
# shellcheck shell=bash

# Runs a command every tenth of a second until it succeeds, for at most $2 seconds.
poll() {
    local end=$((${EPOCHREALTIME//[.,]/} + $2 * 1000000))
    until eval "$1"; do
        ((${EPOCHREALTIME//[.,]/} < end)) || return 1
        sleep 0.1
    done
}
