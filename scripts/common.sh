# shellcheck shell=bash
# What the scripts share: installing missing Debian packages, building, and running 32-bit programs.

root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)

build_packages=(cmake ninja-build g++ g++-multilib g++-mingw-w64-i686-win32 libcli11-dev libstb-dev
    fonts-dejavu-core)

announce() {
    echo "== $*" >&2
}

fail() {
    echo "${0##*/}: $*" >&2
    exit 1
}

is_installed() {
    [[ $(dpkg-query --show --showformat='${db:Status-Status} ' "$1" 2>/dev/null) =~ (^| )installed ]]
}

install_packages() {
    if ! command -v dpkg-query >/dev/null; then
        echo "This is not a Debian system; going on as if these were installed: $*" >&2
        return
    fi

    local package missing=()
    for package in "$@"; do
        is_installed "$package" || missing+=("$package")
    done
    ((${#missing[@]} > 0)) || return 0

    local advice="as root, run: apt-get update && apt-get install ${missing[*]}"
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get -qq -o DPkg::Lock::Timeout=120)
    if ((EUID != 0)); then
        command -v sudo >/dev/null || fail "packages are missing and there is no sudo; $advice"
        apt=(sudo "${apt[@]}")
    fi

    # A new machine has no package lists, and an old one's may name versions that are gone.
    announce "Installing ${missing[*]}"
    "${apt[@]}" update >&2 || echo "The package lists could not be updated; trying the present ones." >&2
    "${apt[@]}" install -y --no-install-recommends "${missing[@]}" >/dev/null ||
        fail "the missing packages could not be installed; $advice"
}

# Installs what every build needs and the packages given. Sets `emulator` to the words that must precede a
# 32-bit program: some 64-bit kernels do not run those themselves.
prepare_machine() {
    install_packages "${build_packages[@]}" "$@"
    emulator=()
    if ! /lib/ld-linux.so.2 --version &>/dev/null; then
        install_packages qemu-user
        # shellcheck disable=SC2034
        emulator=(qemu-i386)
    fi
}

# Shows a command's output only when it fails.
quietly() {
    local output
    output=$("$@" 2>&1) && return
    echo "$output" >&2
    fail "this failed: $*"
}

# build PRESET [TARGET]
build() {
    announce "Building build/$1"
    [[ -f $root/build/$1/build.ninja ]] || quietly cmake -S "$root" --preset "$1"
    local command=(cmake --build "$root/build/$1" --target "${2:-all}")
    if [[ -t 2 ]]; then
        "${command[@]}" >&2 || fail "the build failed"  # a terminal gets Ninja's one line of progress
    else
        quietly "${command[@]}"
    fi
}
