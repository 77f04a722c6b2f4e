#!/bin/bash
# scripts/bench. Its figures are for people to read; this checks only that every operation still runs through
# and that a wrong option is named in one line.
set -euo pipefail
# shellcheck source=tests/scenes/command_test.sh
source "$(dirname "$0")/command_test.sh" bench

expect 0 'Usage: bench' --help
expect 1 'seconds' --seconds 0
line="[^"$'\n'"]*"
expect 0 "^operation${line}dwords${line}"$'\n'"copy, screen to screen${line}\$" --seconds 0.001 'copy, screen'
expect 0 'fill, solid, 64x64.*ten times the glyphs.*DirectDraw flip.*ten times the triangles.*made and deleted \(host\)' \
    --seconds 0.001
# Tries this long make more dwords of large image loads than the machine's counters hold at once.
expect 0 'image load, 32 bpp to 32 bpp, 256x256 +65599\.0 ' --seconds 0.3 '32 bpp to 32 bpp, 256'
