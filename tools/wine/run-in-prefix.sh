#!/bin/bash
# run-in-prefix.sh PROGRAM [ARGS...]
# run-in-prefix.sh --host COMMAND [ARGS...]
#
# Runs one Windows program under 64-bit Wine in a fresh prefix of its own, on a
# private Xvfb display, and exits with the program's exit code. The fresh prefix
# is a copy of a template made once per build (see make-template.sh), so every
# test starts from the same machine state and no test sees another's files.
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
#                          is copied and before Wine starts (to add files)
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
cleanup() {
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        /usr/lib/wine/wineserver -k >/dev/null 2>&1
        /usr/lib/wine/wineserver -w >/dev/null 2>&1
    fi
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export WINEPREFIX="$work/prefix"
# The template's contents, so that a template reached through a symbolic link
# is copied too, not the link (which would make the template itself the prefix).
mkdir "$WINEPREFIX" && cp -a "$KESTROW_WINE_TEMPLATE/." "$WINEPREFIX" || exit 125
if [ -n "${KESTROW_PREPARE:-}" ]; then
    sh -c "$KESTROW_PREPARE" >&2 || exit 125
fi

# A private display: Xvfb picks a free number and writes it to the pipe.
exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    display=$(head -n1 "$work/display" 2>/dev/null)
    [ -n "$display" ] && break
    sleep 0.05
done
exec 3>&-
[ -n "${display:-}" ] || { echo "Xvfb did not start" >&2; exit 125; }
export DISPLAY=":$display"

export WINEDEBUG=-all WINELOADER=/usr/lib/wine/wine64 \
       WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# A persistent server, warmed up by a trivial program whose output goes nowhere:
# Wine's background services inherit the standard output of the first program
# they serve, and a reader of that output would otherwise wait for them forever.
/usr/lib/wine/wineserver -p
/usr/lib/wine/wine64 cmd.exe /c exit >/dev/null 2>&1 </dev/null
# The desktop window is made by a process of its own; asking for it here
# means the program under test does not race that process for its windows.
/usr/lib/wine/wine64 rundll32.exe user32.dll,GetDesktopWindow >/dev/null 2>&1 </dev/null

if [ -n "$host" ]; then
    "$@"
else
    /usr/lib/wine/wine64 "$@"
fi
status=$?

/usr/lib/wine/wineserver -k >/dev/null 2>&1
/usr/lib/wine/wineserver -w >/dev/null 2>&1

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
