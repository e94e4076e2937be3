#!/bin/sh
# Builds DOSBox 0.74-3 from Debian's source package with our patches and puts
# the binary at OUTPUT (build/dosbox).
#
# The built binary is kept in a cache outside the clone, keyed by the hashes
# of the source tarball, the patches and this script, so a machine builds it
# once (about two minutes) and every later run only copies it (seconds).
# Cache: $ZEMB_CACHE, else /var/cache/zemb when writable, else
# ${XDG_CACHE_HOME:-~/.cache}/zemb.
#
# Usage: build-dosbox.sh OUTPUT
set -eu

TARBALL=dosbox_0.74-3.orig.tar.gz
TARBALL_SHA256=c0d13dd7ed2ed363b68de615475781e891cd582e8162b5c3669137502222260a
SRCDIR=dosbox-0.74-3

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:?usage: build-dosbox.sh OUTPUT}

if [ -n "${ZEMB_CACHE:-}" ]; then
    cache=$ZEMB_CACHE
elif mkdir -p /var/cache/zemb 2>/dev/null && [ -w /var/cache/zemb ]; then
    cache=/var/cache/zemb
else
    cache=${XDG_CACHE_HOME:-$HOME/.cache}/zemb
fi
mkdir -p "$cache"

# The key changes whenever anything that goes into the binary changes.
key=$( { echo "$TARBALL_SHA256"; cat "$here"/patches/*.patch "$0"; } | sha256sum | cut -c1-16)
bin=$cache/dosbox-$key/dosbox

install_binary() {
    mkdir -p "$(dirname "$out")"
    if ! cmp -s "$bin" "$out" 2>/dev/null; then
        cp "$bin" "$out.tmp.$$" && chmod 755 "$out.tmp.$$" && mv -f "$out.tmp.$$" "$out"
    fi
}

if [ -x "$bin" ]; then
    install_binary
    exit 0
fi

# One build at a time per cache; a second caller waits and then finds the binary.
exec 9>"$cache/.lock"
flock 9
if [ -x "$bin" ]; then
    install_binary
    exit 0
fi

echo "build-dosbox: building DOSBox with our patches (once per machine, about two minutes)"
"$root/scripts/install-deps.sh" vdm

tarball=$cache/$TARBALL
have_tarball() {
    [ -f "$tarball" ] && echo "$TARBALL_SHA256  $tarball" | sha256sum -c --status
}

if ! have_tarball; then
    # Debian's source package; only its orig tarball is used (the debian
    # part of the package may be missing from the archive).
    if [ -z "$(apt-cache showsrc dosbox 2>/dev/null)" ]; then
        if [ "$(id -u)" != 0 ]; then
            echo "build-dosbox: no deb-src entry for bookworm; run as root once, or put $TARBALL into $cache" >&2
            exit 1
        fi
        cat > /etc/apt/sources.list.d/zemb-debsrc.sources <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
        apt-get update -qq
    fi
    dl=$(mktemp -d)
    (cd "$dl" && apt-get source --download-only dosbox >/dev/null 2>&1) || true
    if [ ! -f "$dl/$TARBALL" ]; then
        echo "build-dosbox: apt-get source did not fetch $TARBALL" >&2
        rm -rf "$dl"
        exit 1
    fi
    if ! echo "$TARBALL_SHA256  $dl/$TARBALL" | sha256sum -c --status; then
        echo "build-dosbox: $TARBALL does not have the expected sha256, refusing it" >&2
        rm -rf "$dl"
        exit 1
    fi
    mv "$dl/$TARBALL" "$tarball"
    rm -rf "$dl"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tar -xzf "$tarball" -C "$work" --no-same-owner
cd "$work/$SRCDIR"
for p in "$here"/patches/*.patch; do
    patch -p1 -s --no-backup-if-mismatch < "$p"
done
# automake is not installed: Makefile.in files are patched by hand, so make
# must see them as newer than their Makefile.am.
find . -name Makefile.in -exec touch {} +
./configure --disable-opengl > configure.log 2>&1 || { tail -20 configure.log >&2; exit 1; }
make -j2 > make.log 2>&1 || { grep -B2 -A8 'error' make.log | head -60 >&2; exit 1; }

mkdir -p "$cache/dosbox-$key.new"
strip -o "$cache/dosbox-$key.new/dosbox" src/dosbox
rm -rf "$cache/dosbox-$key"
mv "$cache/dosbox-$key.new" "$cache/dosbox-$key"
install_binary
echo "build-dosbox: done, cached in $cache/dosbox-$key"
