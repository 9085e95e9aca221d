#!/bin/bash
# with-full-disk.sh COMMAND...
#
# Mounts a 1 MiB tmpfs, tells the Windows-side test where it is (as a Windows
# path in KESTROW_FULL_DISK, through Wine's Z: drive), runs the command and
# unmounts it again on every path. Exit code 77 (skipped) where nothing can be
# mounted.
set -u
[ "$(id -u)" = 0 ] || { echo "SKIPPED: mounting a small file system needs root"; exit 77; }
mountpoint=$(mktemp -d /tmp/kestrow-full.XXXXXX)
if ! mount -t tmpfs -o size=1m,nr_inodes=64 tmpfs "$mountpoint"; then
    rmdir "$mountpoint"
    echo "SKIPPED: cannot mount a tmpfs"
    exit 77
fi
trap 'umount "$mountpoint"; rmdir "$mountpoint"' EXIT
export KESTROW_FULL_DISK="Z:${mountpoint//\//\\}"
"$@"
