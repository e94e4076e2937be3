#!/bin/sh
# Installs the Debian packages a make target needs, only when some are missing.
# Usage: install-deps.sh GROUP...   (groups: build, test, vdm, demo, fuzz)
set -e
pkgs=""
for group in "$@"; do
    case "$group" in
    build) pkgs="$pkgs g++ cmake make libgtest-dev nasm binutils" ;;
    test)  pkgs="$pkgs python3 python3-pytest python3-pyte python3-pytest-timeout socat telnet tmux procps python3-pil fonts-dejavu-core" ;;
    vdm)   pkgs="$pkgs python3 build-essential libsdl1.2-dev libsdl-net1.2-dev libpng-dev zlib1g-dev dpkg-dev" ;;
    demo)  pkgs="$pkgs python3 telnet python3-pyte python3-pil fonts-dejavu-core" ;;
    fuzz)  pkgs="$pkgs clang libclang-rt-14-dev" ;;
    *) echo "install-deps: unknown group $group" >&2; exit 2 ;;
    esac
done
missing=""
for p in $pkgs; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" != 0 ]; then
    echo "install-deps: missing packages:$missing (run as root, or install them)" >&2
    exit 1
fi
echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq $missing </dev/null >/dev/null
