#!/bin/bash
# run-in-prefix.sh PROGRAM [ARGS...]
# run-in-prefix.sh --host COMMAND [ARGS...]
#
# Runs one Windows program under 64-bit Wine in a fresh prefix of its own, on a
# private Xvfb display, and exits with the program's exit code. The fresh prefix
# starts as the template made once per build (see make-template.sh), so every
# test starts from the same machine state and no test sees another's files.
#
# The fresh prefix is, as root, an overlay mount: the template read-only below,
# an empty folder of this run above that takes every write, so the template's
# 700 MB are neither copied nor deleted and nothing the run writes reaches the
# template. A folder of the template can be renamed in it like any other
# (redirect_dir; tests rename the desktop to put a link in its place), and the
# mount never forces its writes to the disk (volatile): the prefix is thrown
# away. Where no overlay can be mounted (not root, no overlay support), and
# when the prefix is to be kept, it is a full copy of the template. Hard links
# are no way out: as root, Wine writes through a linked file in place whatever
# its permissions, and the template's file would change with it.
#
# With --host, COMMAND is a program of this machine, run in place of the
# Windows program once the prefix is ready: WINEPREFIX, DISPLAY, WINELOADER,
# WINEDEBUG and WINEDLLOVERRIDES exported, the persistent server up and warmed.
# It may start several Windows programs (/usr/lib/wine/wine64) in that one
# server lifetime and work on the prefix's files between them, as the
# benchmark's profile and the race harness do; the exit code is its own.
#
# Environment:
#   KESTROW_WINE_TEMPLATE  template prefix (made here on first use); required
#   KESTROW_KEEP_PREFIX    if set, the used prefix is moved to this folder
#                          instead of being deleted (for reading back results)
#   KESTROW_SCREEN_DIR     folder whose *.bmp files (screenshots written by the
#                          test driver) are turned into PNG files afterwards
#   KESTROW_PREPARE        a command run with WINEPREFIX set, after the prefix
#                          is made and before Wine starts (to add files)
#   KESTROW_PREFIX_COPY    if set, the prefix is a full copy even as root (to
#                          compare the two ways)
#   KESTROW_WINE_USER      the user name Wine gives the profile (USER), for a
#                          run under another user; the Linux home is then a
#                          folder of the run, so that no folder of the
#                          profile is a link into the real one
set -u
here=$(cd "$(dirname "$0")" && pwd)
: "${KESTROW_WINE_TEMPLATE:?set KESTROW_WINE_TEMPLATE to the template prefix folder}"
host=""
if [ "${1:-}" = --host ]; then
    host=1
    shift
fi
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [ARGS...] | --host COMMAND [ARGS...]" >&2; exit 2; }

"$here/make-template.sh" "$KESTROW_WINE_TEMPLATE" >&2 || exit 125

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-wine.XXXXXX")
xvfb_pid=""
overlay=""
# Ends the prefix's server and every program in it. A prefix that is thrown
# away needs no orderly end: every process of it (each carries the prefix in
# its WINEPREFIX) is killed outright, the server with them, which skips the
# server's ending of each program in turn and its writing of the registry
# into files that go with the prefix (about 0.6 s of every test). Killing the
# server alone is not enough: its services and desktop would stay behind. A
# kept prefix gets the orderly end, its registry written.
stop_wine() {
    if [ -n "${KESTROW_KEEP_PREFIX:-}" ]; then
        /usr/lib/wine/wineserver -k >/dev/null 2>&1
        /usr/lib/wine/wineserver -w >/dev/null 2>&1
        return
    fi
    local pids pid state
    pids=$(grep -lzxF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ 2>/dev/null | cut -d/ -f3)
    [ -n "$pids" ] || return 0
    kill -9 $pids 2>/dev/null
    # Gone, or a zombie that holds nothing open any more.
    for _ in $(seq 100); do
        state=""
        for pid in $pids; do
            state="$state$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null | grep -v Z)"
        done
        [ -z "$state" ] && return 0
        sleep 0.02
    done
}
cleanup() {
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        stop_wine
    fi
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    # Unmounted before the folder goes: a delete through the mount would only
    # leave marks in the upper folder, but unmounting first is the plain order.
    if [ -n "$overlay" ]; then
        umount "$WINEPREFIX" 2>/dev/null || umount -l "$WINEPREFIX"
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A private display: Xvfb picks a free number and writes it to the pipe. It
# starts while the prefix is made. Without GLX: the programs draw with GDI
# alone, and setting up Mesa's GLX took Xvfb most of its start (about 0.7 of
# 1.2 s on a busy machine), at every test.
exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -extension GLX >/dev/null 2>&1 &
xvfb_pid=$!

export WINEPREFIX="$work/prefix"
mkdir "$WINEPREFIX" || exit 125
if [ -z "${KESTROW_KEEP_PREFIX:-}" ] && [ -z "${KESTROW_PREFIX_COPY:-}" ] && [ "$(id -u)" = 0 ] &&
   mkdir "$work/upper" "$work/overlay-work" &&
   mount -t overlay overlay -o "lowerdir=$(realpath "$KESTROW_WINE_TEMPLATE"),upperdir=$work/upper,workdir=$work/overlay-work,redirect_dir=on,volatile" \
       "$WINEPREFIX" 2>/dev/null; then
    overlay=1
else
    # The template's contents, so that a template reached through a symbolic
    # link is copied too, not the link (which would make the template itself
    # the prefix).
    cp -a "$KESTROW_WINE_TEMPLATE/." "$WINEPREFIX" || exit 125
fi
if [ -n "${KESTROW_PREPARE:-}" ]; then
    sh -c "$KESTROW_PREPARE" >&2 || exit 125
fi

for _ in $(seq 100); do
    display=$(head -n1 "$work/display" 2>/dev/null)
    [ -n "$display" ] && break
    sleep 0.05
done
exec 3>&-
[ -n "${display:-}" ] || { echo "Xvfb did not start" >&2; exit 125; }
export DISPLAY=":$display"

if [ -n "${KESTROW_WINE_USER:-}" ]; then
    export USER="$KESTROW_WINE_USER" HOME="$work/home"
    mkdir -p "$HOME"
    # Wine makes the new profile's desktop a link into the Linux home, as
    # the template's was before make-template.sh made it a real folder; a
    # folder already there stays as it is.
    mkdir -p "$WINEPREFIX/drive_c/users/$USER/Desktop"
fi

export WINEDEBUG=-all WINELOADER=/usr/lib/wine/wine64 \
       WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# A persistent server, warmed up by a first program whose output goes nowhere:
# Wine's background services inherit the standard output of the first program
# they serve, and a reader of that output would otherwise wait for them forever.
# That program asks for the desktop window, which a process of its own makes,
# so the program under test does not race that process for its windows.
/usr/lib/wine/wineserver -p
/usr/lib/wine/wine64 rundll32.exe user32.dll,GetDesktopWindow >/dev/null 2>&1 </dev/null

if [ -n "$host" ]; then
    "$@"
else
    /usr/lib/wine/wine64 "$@"
fi
status=$?

stop_wine

if [ -n "${KESTROW_SCREEN_DIR:-}" ] && [ -d "$KESTROW_SCREEN_DIR" ]; then
    for bmp in "$KESTROW_SCREEN_DIR"/*.bmp; do
        [ -e "$bmp" ] || continue
        /usr/bin/convert "$bmp" "${bmp%.bmp}.png" && rm -f "$bmp"
    done
fi
if [ -n "${KESTROW_KEEP_PREFIX:-}" ]; then
    rm -rf "$KESTROW_KEEP_PREFIX"
    mv "$WINEPREFIX" "$KESTROW_KEEP_PREFIX"
fi
exit "$status"
