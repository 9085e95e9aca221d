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
# Every prefix is made by tools/wine/run-in-prefix.sh --host, which runs this
# script again inside it (--in-prefix, below) for one step.
#
# Needs the benchmark's products (run.sh makes them) and the build's template
# prefix (tools/wine/make-template.sh). Traces are kept in
# BUILD_DIR/benchmark/profile/.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

wine() { WINEDEBUG=-all /usr/lib/wine/wine64 "$@"; }

# Milliseconds of one whole run, and its exit code.
Run() {
    local dist=$1 debug=$2 trace=$3 start end status=0
    start=$(date +%s%N)
    (cd "$dist" && WINEDEBUG=$debug /usr/lib/wine/wine64 "$dist/setup.exe" -silent -noboxes \
        </dev/null >/dev/null 2>"$trace") || status=$?
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000000 )) $status"
}

# One step in a fresh prefix that run-in-prefix.sh has made ready: the relay
# trace limited to the program's own calls and the program's libraries put
# into the page cache (a run without a log ends early), then the step:
#   run DIST DEBUG TRACE [upgrade]   one timed install (after an untimed one
#                                    for an upgrade); prints "MS STATUS"
#   costs PROGRAM OUTPUT             call_costs.exe, its figures into OUTPUT
if [ "${1:-}" = --in-prefix ]; then
    setup=$2 step=$3
    shift 3
    wine reg add 'HKCU\Software\Wine\Debug' /v RelayFromInclude /d 'setup;setup.exe' /f >/dev/null 2>&1
    mkdir -p "$WINEPREFIX/drive_c/nolog"
    cp "$setup" "$WINEPREFIX/drive_c/nolog/"
    wine "$WINEPREFIX/drive_c/nolog/setup.exe" -silent -noboxes >/dev/null 2>&1 </dev/null || true
    case $step in
        run)
            if [ "${4:-}" = upgrade ]; then Run "$1" -all /dev/null >/dev/null; fi
            Run "$1" "$2" "$3"
            ;;
        costs) wine "$1" 'C:\cost' > "$2" 2>/dev/null </dev/null ;;
        *) echo "unknown step $step" >&2; exit 2 ;;
    esac
    exit 0
fi

build=$(realpath "${1:-$root/build}")
products=$build/benchmark/products
template=$build/x86_64/wine-template
setup=$build/x86_64/bin/setup.exe
out=$build/benchmark/profile
for need in "$products/two/dist/Install.log" "$products/small200/dist/Install.log" "$template/system.reg" \
            "$setup"; do
    [ -e "$need" ] || { echo "$need is missing: run tools/benchmark/run.sh and make the template first" >&2; exit 1; }
done
rm -rf "$out"
mkdir -p "$out"

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-profile.XXXXXX")
trap 'rm -rf "$work"' EXIT

# STEP [ARGS...] in a fresh prefix of its own.
InPrefix() {
    KESTROW_WINE_TEMPLATE=$template "$root/tools/wine/run-in-prefix.sh" --host "$root/tools/benchmark/profile.sh" --in-prefix "$setup" "$@"
}

# Each product's distribution with this build's programs.
Dist() {
    local shape=$1 dist=$work/dist-$1
    if [ ! -d "$dist" ]; then
        cp -a "$products/$shape/dist" "$dist"
        cp "$setup" "$build/x86_64/bin/uninst.exe" "$dist/"
    fi
    echo "$dist"
}

: > "$out/runs.txt"
for shape in two small200; do
    dist=$(Dist "$shape")
    for kind in install upgrade; do
        for debug in -all +timestamp,+relay,+loaddll; do
            label=$shape.$kind
            [ "$debug" = -all ] && trace=/dev/null || trace=$out/$label.trace
            read -r ms status < <(InPrefix run "$dist" "$debug" "$trace" "$kind")
            [ "$status" = 0 ] || { echo "$label ($debug) ended with exit code $status" >&2; exit 1; }
            printf '%s\t%s\t%s\n' "$label" "$debug" "$ms" >> "$out/runs.txt"
            echo "$label $debug: $ms ms" >&2
        done
    done
done
# A product in sub-folders, with shortcuts: its calls are counted only.
read -r ms status < <(InPrefix run "$(Dist mix)" +relay,+loaddll "$out/mix.install.trace" install)
[ "$status" = 0 ] || { echo "mix.install ended with exit code $status" >&2; exit 1; }

# What each call costs untraced.
costs=$build/benchmark/call_costs.exe
if [ ! -f "$costs" ] || [ "$root/tools/benchmark/call_costs.cpp" -nt "$costs" ]; then
    x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -static -o "$costs" "$root/tools/benchmark/call_costs.cpp" \
        -luser32 -lgdi32 -lshell32 -lole32
fi
for run in 1 2 3; do
    InPrefix costs "$costs" "$out/call_costs.$run.txt"
done

python3 "$root/tools/benchmark/profile_summary.py" "$out"
