#!/bin/bash
# profile.sh [BUILD_DIR]
#
# Where a silent install's time goes under Wine: traces the x86_64
# setup.exe -silent -noboxes of the benchmark's products "two" and "small200"
# (a fresh install each, and the same install again over itself) with
# WINEDEBUG=+timestamp,+relay,+loaddll, restricted to the calls the program
# itself makes (RelayFromInclude), and prints what profile_summary.py makes
# of them: every API the program calls, how often, in total and per file
# ((small200 - two) / 198), and the fixed cost by phase. Then call_costs.exe,
# three times, each in a fresh prefix: what each of those calls costs with
# nothing traced (the start-up calls once per process, the per-file calls
# over 200 files).
#
# A measurement, not a test. Relay tracing slows every traced call by the
# cost of writing its two lines, so the times are larger than an untraced
# run's; the counts are exact. The untraced run's time is printed beside the
# traced one, each from a fresh copy of the build's template prefix.
#
# Needs the benchmark's products (run.sh makes them) and the build's template
# prefix (tools/wine/make-template.sh). Traces are kept in
# BUILD_DIR/benchmark/profile/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath "${1:-$root/build}")
products=$build/benchmark/products
template=$build/x86_64/wine-template
out=$build/benchmark/profile
for need in "$products/two/dist/Install.log" "$products/small200/dist/Install.log" "$template/system.reg" \
            "$build/x86_64/bin/setup.exe"; do
    [ -e "$need" ] || { echo "$need is missing: run tools/benchmark/run.sh and make the template first" >&2; exit 1; }
done
rm -rf "$out"
mkdir -p "$out"

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-profile.XXXXXX")
xvfb_pid=""
cleanup() {
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
        /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
    fi
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

exec 3<> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    display=$(head -n1 "$work/display" 2>/dev/null || true)
    [ -n "$display" ] && break
    sleep 0.05
done
exec 3>&-
export DISPLAY=":$display"
export WINELOADER=/usr/lib/wine/wine64 WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine() { WINEDEBUG=-all /usr/lib/wine/wine64 "$@"; }

# A fresh prefix with a persistent, warmed server; the relay trace limited to
# the program's own calls; each product's distribution with this build's
# programs.
NewPrefix() {
    if [ -n "${WINEPREFIX:-}" ]; then
        /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true
        /usr/lib/wine/wineserver -w >/dev/null 2>&1 || true
        rm -rf "$WINEPREFIX"
    fi
    export WINEPREFIX="$work/prefix"
    mkdir "$WINEPREFIX" && cp -a "$template/." "$WINEPREFIX"
    /usr/lib/wine/wineserver -p
    wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
    wine rundll32.exe user32.dll,GetDesktopWindow >/dev/null 2>&1 </dev/null
    wine reg add 'HKCU\Software\Wine\Debug' /v RelayFromInclude /d 'setup;setup.exe' /f >/dev/null 2>&1
    # The program's libraries into the page cache: a run without a log ends early.
    mkdir -p "$work/nolog"
    cp "$build/x86_64/bin/setup.exe" "$work/nolog/"
    wine "$work/nolog/setup.exe" -silent -noboxes >/dev/null 2>&1 </dev/null || true
}

Dist() {
    local shape=$1 dist=$work/dist-$1
    if [ ! -d "$dist" ]; then
        cp -a "$products/$shape/dist" "$dist"
        cp "$build/x86_64/bin/setup.exe" "$build/x86_64/bin/uninst.exe" "$dist/"
    fi
    echo "$dist"
}

# Milliseconds of one whole run, and its exit code.
Run() {
    local dist=$1 debug=$2 trace=$3 start end status=0
    start=$(date +%s%N)
    (cd "$dist" && WINEDEBUG=$debug /usr/lib/wine/wine64 "$dist/setup.exe" -silent -noboxes \
        </dev/null >/dev/null 2>"$trace") || status=$?
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000000 )) $status"
}

: > "$out/runs.txt"
for shape in two small200; do
    dist=$(Dist "$shape")
    for kind in install upgrade; do
        for debug in -all +timestamp,+relay,+loaddll; do
            NewPrefix
            [ "$kind" = upgrade ] && Run "$dist" -all /dev/null >/dev/null
            label=$shape.$kind
            [ "$debug" = -all ] && trace=/dev/null || trace=$out/$label.trace
            read -r ms status < <(Run "$dist" "$debug" "$trace")
            [ "$status" = 0 ] || { echo "$label ($debug) ended with exit code $status" >&2; exit 1; }
            printf '%s\t%s\t%s\n' "$label" "$debug" "$ms" >> "$out/runs.txt"
            echo "$label $debug: $ms ms" >&2
        done
    done
done
# A product in sub-folders, with shortcuts: its calls are counted only.
NewPrefix
read -r ms status < <(Run "$(Dist mix)" +relay,+loaddll "$out/mix.install.trace")
[ "$status" = 0 ] || { echo "mix.install ended with exit code $status" >&2; exit 1; }

# What each call costs untraced.
costs=$build/benchmark/call_costs.exe
if [ ! -f "$costs" ] || [ "$root/tools/benchmark/call_costs.cpp" -nt "$costs" ]; then
    x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -static -o "$costs" "$root/tools/benchmark/call_costs.cpp" \
        -luser32 -lgdi32 -lshell32 -lole32
fi
for run in 1 2 3; do
    NewPrefix
    wine "$costs" 'C:\cost' > "$out/call_costs.$run.txt" 2>/dev/null </dev/null
done

python3 "$root/tools/benchmark/profile_summary.py" "$out"
