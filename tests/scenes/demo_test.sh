#!/bin/bash
# scripts/demo as a user meets it, started from another directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"

# expect STATUS PATTERN ARGUMENT...: a failure must say what is wrong in one line.
expect() {
    local status=0 output
    output=$("$root/scripts/demo" "${@:3}" 2>&1) || status=$?
    output=$(grep -v '^== ' <<<"$output")
    if ((status != $1)) || [[ ! $output =~ $2 ]] || [[ $status != 0 && $output == *$'\n'* ]]; then
        echo "demo ${*:3}: expected status $1 and /$2/, got status $status and: $output"
        exit 1
    fi
}

expect 0 '^desktop ' --list
expect 0 'Usage: demo' --help
expect 1 "no scene 'nonesuch'" desktop nonesuch
expect 1 'cannot load missing.DLL: No such file' --dll missing.DLL
head -c 5000 "$root/build/dll/Q770QXd.DLL" >cut.DLL
expect 1 'cannot load cut.DLL: the checksum is wrong' --dll cut.DLL

expect 0 'kicks.*desktop-head0.png.*desktop-head1.png' --out pictures desktop
test -s pictures/desktop-head0.png
test -s pictures/desktop-head1.png
