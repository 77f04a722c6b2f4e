#!/bin/bash
# scripts/bench as a user meets it, started from another directory. Its figures are for people to read; this
# checks only that every operation still runs through and that a wrong option is named in one line.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"

# expect STATUS PATTERN ARGUMENT...
expect() {
    local status=0 output
    output=$("$root/scripts/bench" "${@:3}" 2>&1) || status=$?
    output=$(grep -v '^== ' <<<"$output")
    if ((status != $1)) || [[ ! $output =~ $2 ]] || [[ $status != 0 && $output == *$'\n'* ]]; then
        echo "bench ${*:3}: expected status $1 and /$2/, got status $status and: $output"
        exit 1
    fi
}

expect 0 'Usage: bench' --help
expect 1 'seconds' --seconds 0
line="[^"$'\n'"]*"
expect 0 "^operation${line}dwords${line}"$'\n'"copy, screen to screen${line}\$" --seconds 0.001 'copy, screen'
expect 0 'fill, solid, 64x64.*ten times the glyphs.*DirectDraw flip.*ten times the triangles.*made and deleted \(host\)' \
    --seconds 0.001
