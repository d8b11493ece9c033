#!/usr/bin/env bash
# Installs what Звельта needs on Debian 12: the build tools and libraries, and with --test also
# what the tests use (GoogleTest, Xvfb, xdotool, xclip, …). Uses sudo when not run as root.
# With --list it only prints the packages, one a line (the README's list is checked against it).
set -euo pipefail

tests=false
list=false
for argument in "$@"; do
    case "$argument" in
    --test) tests=true ;;
    --list) list=true ;;
    *) echo "usage: $0 [--test] [--list]" >&2; exit 2 ;;
    esac
done

# dpkg-dev and file: cpack's Debian package (dpkg-shlibdeps reads the binary's libraries).
packages=(build-essential cmake ccache pkg-config qt6-base-dev qt6-base-dev-tools
          libsqlite3-dev libsodium-dev libxcb1-dev libx11-dev fonts-liberation2 qt6-qpa-plugins qt6-wayland qt6-translations-l10n dpkg-dev file)
if $tests; then
    packages+=(libgtest-dev libgmock-dev googletest libbenchmark-dev xvfb xauth xdotool xclip
               x11-utils imagemagick clang libclang-rt-14-dev)
    # An independent reader of the sealed store (PyNaCl over the same libsodium).
    packages+=(python3-nacl)
    # The shadowing check (scripts/shadow-check.sh) reads the compile commands with jq.
    packages+=(jq)
    # The package check (validators, lintian, the manual page) and the start-up benchmarks.
    packages+=(desktop-file-utils appstream lintian man-db libx11-dev libxdamage-dev valgrind)
    # The store's shell for looking into it, and libfaketime, which runs the real binary's
    # ten-minute idle limit in seconds.
    packages+=(sqlite3 faketime libfaketime)
    # xrandr splits the test X screen into two monitors (tests/e2e/monitors.sh).
    packages+=(x11-xserver-utils)
    # The end-to-end scripts under a window manager (icewm for where message boxes open), and
    # the Wayland smoke test.
    packages+=(openbox icewm weston)
    # The key pad's menu under a Wayland compositor that keeps popups on the screen
    # (tests/e2e/wayland_menu.sh): sway, a virtual keyboard (wtype) and its screenshots (grim).
    packages+=(sway wtype grim)
    # What a screen reader reads (tests/e2e/screenreader.sh): a session bus, AT-SPI and its
    # Python bindings; the scripts run as a second user through setpriv (util-linux).
    packages+=(dbus-daemon at-spi2-core python3-pyatspi util-linux)
    # A failing end-to-end script shows where a program that hangs is waiting.
    packages+=(gdb)
fi

if $list; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
    sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
