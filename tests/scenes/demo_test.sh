#!/bin/bash
# scripts/demo as a user meets it, started from another directory.
set -euo pipefail
# shellcheck source=tests/scenes/command_test.sh
source "$(dirname "$0")/command_test.sh" demo

expect 0 '^desktop ' --list
expect 0 'Usage: demo' --help
expect 1 "no scene 'nonesuch'" desktop nonesuch
expect 1 'cannot load missing.DLL: No such file' --dll missing.DLL
head -c 5000 "$root/build/dll/Q770QXd.DLL" >cut.DLL
expect 1 'cannot load cut.DLL: the checksum is wrong' --dll cut.DLL

expect 0 'kicks.*desktop-head0.png.*desktop-head1.png' --out pictures desktop
test -s pictures/desktop-head0.png
test -s pictures/desktop-head1.png
