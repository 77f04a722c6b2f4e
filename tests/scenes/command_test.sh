# shellcheck shell=bash
# What the tests of the commands share. Each sources this with the name of its script, which moves to a folder
# of its own, so that the command is met as a user meets it: from another directory.
script=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit

# expect STATUS PATTERN ARGUMENT...: a failure must say what is wrong in one line.
expect() {
    local status=0 output
    output=$("$root/scripts/$script" "${@:3}" 2>&1) || status=$?
    output=$(grep -v '^== ' <<<"$output")
    if ((status != $1)) || [[ ! $output =~ $2 ]] || [[ $status != 0 && $output == *$'\n'* ]]; then
        echo "$script ${*:3}: expected status $1 and /$2/, got status $status and: $output"
        exit 1
    fi
}
