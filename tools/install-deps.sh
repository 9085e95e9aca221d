#!/bin/sh
# Installs everything the builds and the Wine test bench need on a Debian machine.
# Run as root; safe to run again (apt-get skips what is already there). The
# package manager's own output goes to a log file (KESTROW_DEPS_LOG, by
# default build/install-deps.log); only a failure shows its end.
set -eu
PACKAGES="cmake ninja-build g++ python3 googletest libgtest-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  wine64 xvfb xauth x11-apps xdotool imagemagick fonts-wine fonts-dejavu-core
  clang libclang-rt-14-dev osslsigncode openssl python3-yaml lintian unzip locales lzma-dev"

missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" != 0 ]; then
        echo "missing packages:$missing (run this script as root)" >&2
        exit 1
    fi
    root=$(cd "$(dirname "$0")/.." && pwd)
    log=${KESTROW_DEPS_LOG:-$root/build/install-deps.log}
    mkdir -p "$(dirname "$log")"
    echo "installing packages:$missing (log: $log)..."
    export DEBIAN_FRONTEND=noninteractive
    if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends $missing; } >"$log" 2>&1; then
        tail -n 20 "$log" >&2
        echo "package installation failed; the whole output is in $log" >&2
        exit 1
    fi
fi

# The slow tier's 32-bit half (tools/wine/run-i686-tier.sh): the emulator and
# Wine's 32-bit loader, from the i386 architecture. Installed here, by the
# install step, so that no test spends its time installing packages. A machine
# without them still builds and runs every fast test; the slow tier then says
# it is skipped.
slow_missing=""
for p in qemu-user wine32:i386; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || slow_missing="$slow_missing $p"
done
if [ -n "$slow_missing" ] && [ "$(id -u)" = 0 ]; then
    root=$(cd "$(dirname "$0")/.." && pwd)
    log=${KESTROW_DEPS_LOG:-$root/build/install-deps.log}
    mkdir -p "$(dirname "$log")"
    echo "installing the slow tier's packages:$slow_missing (log: $log)..."
    export DEBIAN_FRONTEND=noninteractive
    if ! { { dpkg --print-foreign-architectures | grep -qx i386 ||
             { dpkg --add-architecture i386 && apt-get update -qq; }; } &&
           apt-get install -y -qq --no-install-recommends $slow_missing; } >>"$log" 2>&1; then
        echo "the slow tier's packages could not be installed (see $log); the 32-bit tier will be skipped" >&2
    fi
fi

# The payload's decoders and encoders come from Debian: the LZMA SDK's C
# sources from the lzma-dev package (above), and libdeflate's from its Debian
# source package, fetched from Debian's archive and checked against the
# digest below before it is unpacked (the MinGW builds need its sources, which
# no binary package carries). cmake/Codecs.cmake builds both into each build.
libdeflate_dir=${KESTROW_LIBDEFLATE_DIR:-/usr/local/src/kestrow-deps/libdeflate-1.14}
if [ ! -f "$libdeflate_dir/lib/deflate_decompress.c" ]; then
    if [ "$(id -u)" != 0 ] && [ -z "${KESTROW_LIBDEFLATE_DIR:-}" ]; then
        echo "libdeflate's sources are missing in $libdeflate_dir (run this script as root)" >&2
        exit 1
    fi
    tarball=libdeflate_1.14.orig.tar.gz
    digest=89e7df898c37c3427b0f39aadcf733731321a278771d20fc553f92da8d4808ac
    fetch=$(mktemp -d)
    echo "fetching libdeflate 1.14's sources from Debian's archive..."
    python3 - "$fetch/$tarball" "http://deb.debian.org/debian/pool/main/libd/libdeflate/$tarball" <<'PY'
import sys, urllib.request
with urllib.request.urlopen(sys.argv[2], timeout=120) as reply, open(sys.argv[1], "wb") as out:
    out.write(reply.read())
PY
    if [ "$(sha256sum "$fetch/$tarball" | cut -d' ' -f1)" != "$digest" ]; then
        rm -rf "$fetch"
        echo "the libdeflate tarball fetched does not match its expected SHA-256; not used" >&2
        exit 1
    fi
    mkdir -p "$(dirname "$libdeflate_dir")"
    tar -xzf "$fetch/$tarball" -C "$fetch"
    rm -rf "$libdeflate_dir"
    mv "$fetch/libdeflate-1.14" "$libdeflate_dir"
    rm -rf "$fetch"
fi
