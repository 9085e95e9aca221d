#!/bin/bash
# run.sh [RUNS] [BUILD_DIR...]
#
# The performance benchmark: Kestrow's silent install against an NSIS
# installer of the same files, shortcuts and Uninstall entry, under Wine.
# A benchmark, not a test: it prints figures and judges nothing.
#
#   RUNS       recorded runs per product and installer (default 5; one more,
#              unrecorded, warms the caches first)
#   BUILD_DIR  a build of the kit to measure (its x86_64/bin and i686/bin);
#              several are measured side by side, alternated. Without one,
#              tools/build.sh builds build/ (or brings it up to date).
#
#   KESTROW_BENCH_SHAPES  the products to measure, from "two small200 large
#              mix" (the default, all four); the per-file cost needs two and
#              small200, the start-up is timed with the last one's log.
#
# Steps: installs what it needs (the project's packages, Debian's nsis);
# generates the products (make_products.py: a 2-entry product, 200 one-byte
# files, a few large files, a 200-entry mix of about 55 MB), each packed by
# the build's kestrow-pack, and builds each
# one's NSIS installers with makensis (zlib, NSIS's default, and /SOLID lzma,
# its smallest); packs each build's single-file distributions of every
# product (kestrow-pack --single-file, --compress fast and max, with the
# build's x86_64 programs), timing the packing; then, in ONE Wine prefix copied
# from the build's template (tools/wine/run-in-prefix.sh: Xvfb, a persistent
# wineserver), bench_runner.exe installs each product with setup.exe -silent,
# with setup.exe -silent -noboxes (x86_64 build), with each single-file
# setup.exe (-silent -noboxes) and with both NSIS installers (/S) in turn (a
# build whose setup.exe cannot install from its payload is probed once, said
# NOT MEASURED with the reason, and left out of the runs); runs each of them again over its own install (an upgrade into
# the same folder); uninstalls Kestrow's installs, once through the
# uninstaller's windows and once by the entry's QuietUninstallString; removes
# the rest between runs; and times the start-up to a visible welcome window
# next to a bare Win32 window's. Last, the payloads' and installers' sizes
# and the sizes of the i686 programs.
#
# Prints markdown tables: medians, with the best run in brackets; every
# sample is kept in BUILD_DIR/benchmark/result.md.samples.csv (the first
# BUILD_DIR). The machine is shared and small: on a quiet machine the figures
# move by a few per cent between calls, under other developers' builds by far
# more, so compare builds in one call (several BUILD_DIRs, alternated) rather
# than across calls, and read the load averages printed with the figures. As
# root, the processes under measurement run at a higher priority (nice -10)
# than other work.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here=$root/tools/benchmark

runs=${1:-5}
case $runs in '' | *[!0-9]* | 0) echo "usage: $0 [RUNS] [BUILD_DIR...]" >&2; exit 2 ;; esac
[ $# -gt 0 ] && shift

builds=()
if [ $# -eq 0 ]; then
    echo "building the kit in $root/build (log: $root/build/benchmark-build.log)" >&2
    mkdir -p "$root/build"
    "$root/tools/build.sh" > "$root/build/benchmark-build.log" 2>&1 ||
        { tail -n 30 "$root/build/benchmark-build.log" >&2; exit 1; }
    builds=("$root/build")
else
    for dir in "$@"; do builds+=("$(realpath "$dir")"); done
    "$root/tools/install-deps.sh"
fi
for dir in "${builds[@]}"; do
    for program in x86_64/bin/setup.exe x86_64/bin/uninst.exe i686/bin/setup.exe i686/bin/uninst.exe; do
        [ -f "$dir/$program" ] || { echo "$dir/$program is missing: build the kit first" >&2; exit 1; }
    done
done

work=${builds[0]}/benchmark
mkdir -p "$work"
if ! command -v makensis >/dev/null; then
    echo "installing nsis (log: $work/apt.log)" >&2
    export DEBIAN_FRONTEND=noninteractive
    { apt-get install -y -qq nsis || { apt-get update -qq && apt-get install -y -qq nsis; }; } > "$work/apt.log" 2>&1 ||
        { cat "$work/apt.log" >&2; exit 1; }
fi

# The products, packed by the first build's kestrow-pack, made again only
# when their generator or the packaging tool changed.
products=$work/products
pack=${builds[0]}/tools/pack/kestrow-pack
[ -x "$pack" ] || { echo "$pack is missing: build the kit first" >&2; exit 1; }
stamp=$(cat "$here/make_products.py" "$pack" | sha256sum | cut -d' ' -f1)
if [ "$(cat "$products/.stamp" 2>/dev/null)" != "$stamp" ]; then
    echo "generating the products in $products" >&2
    rm -rf "$products"
    python3 "$here/make_products.py" "$pack" "$products"
    echo "$stamp" > "$products/.stamp"
fi
read -r -a shapes <<< "${KESTROW_BENCH_SHAPES:-two small200 large mix}"
for shape in "${shapes[@]}"; do
    [ -f "$products/$shape/shape.txt" ] || { echo "no product shape \"$shape\"" >&2; exit 2; }
done
for shape in "${shapes[@]}"; do
    dir=$products/$shape
    mkdir -p "$dir/kit"
    # The NSIS installer carries the first build's uninstaller.
    cmp -s "${builds[0]}/x86_64/bin/uninst.exe" "$dir/kit/uninst.exe" ||
        cp "${builds[0]}/x86_64/bin/uninst.exe" "$dir/kit/uninst.exe"
    for nsis in installer:nsis-setup.exe installer-lzma:nsis-lzma-setup.exe; do
        script=${nsis%%:*}.nsi
        exe=${nsis#*:}
        if [ ! -f "$dir/$exe" ] || [ "$dir/$script" -nt "$dir/$exe" ] || [ "$dir/kit/uninst.exe" -nt "$dir/$exe" ]; then
            echo "makensis $shape $script" >&2
            # -V4: the log gives the stub's size, which sizes.sh needs.
            (cd "$dir" && makensis -V4 "$script" > "${script%.nsi}.log" 2>&1) ||
                { cat "$dir/${script%.nsi}.log" >&2; exit 1; }
        fi
    done
done

# Each build's single-file distributions: the product packed into one
# setup.exe with the build's own x86_64 programs (the ones the runs start), in
# each setting, again when the programs or the products changed. The packing
# time and the payload's size go into a report beside each.
settings=(fast max)
for b in "${!builds[@]}"; do
    dir=${builds[$b]}
    for shape in "${shapes[@]}"; do
        for setting in "${settings[@]}"; do
            out=$work/single/$b/$shape/$setting
            if [ ! -f "$out/setup.exe" ] || [ "$dir/x86_64/bin/setup.exe" -nt "$out/setup.exe" ] ||
               [ "$dir/x86_64/bin/uninst.exe" -nt "$out/setup.exe" ] || [ "$products/.stamp" -nt "$out/setup.exe" ]; then
                echo "kestrow-pack --single-file --compress $setting $shape ($(basename "$dir"))" >&2
                mkdir -p "$(dirname "$out")"
                start=$(date +%s%N)
                "$pack" --single-file --compress "$setting" --setup "$dir/x86_64/bin/setup-single.exe" \
                    --uninstaller "$dir/x86_64/bin/uninst.exe" "$products/$shape/product.txt" \
                    "$products/$shape/product" "$out" > "$out.report" 2>&1 || { cat "$out.report" >&2; exit 1; }
                echo "packing ms $(( ($(date +%s%N) - start) / 1000000 ))" >> "$out.report"
            fi
        done
    done
done

# The Windows-side programs of the benchmark, built with the x86_64 toolchain.
runner=$work/bench_runner.exe
bare=$work/bare_window.exe
driver=$root/testing/driver
# The driver library's sources: every .cpp file at the top of its folder (the
# hook DLL and bench.exe lie in folders of their own).
driver_sources=("$driver"/*.cpp)
if [ ! -f "$runner" ] || [ "$here/bench_runner.cpp" -nt "$runner" ] ||
   [ -n "$(find "$driver" -maxdepth 1 -name '*.[ch]*' -newer "$runner")" ]; then
    echo "building bench_runner.exe" >&2
    x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -static -I"$driver" -o "$runner" \
        "$here/bench_runner.cpp" "${driver_sources[@]}" -luser32 -lgdi32 -ladvapi32 -lshell32 -lole32 -luuid
fi
if [ ! -f "$bare" ] || [ "$here/bare_window.c" -nt "$bare" ]; then
    x86_64-w64-mingw32-gcc-posix -Os -ffunction-sections -fno-asynchronous-unwind-tables -mwindows -static -s \
        -Wl,--gc-sections -o "$bare" "$here/bare_window.c"
fi

config=$work/config.txt
{
    printf 'runs\t%s\n' "$runs"
    printf 'products\t%s\n' "$products"
    printf 'bare\t%s\n' "$bare"
    for b in "${!builds[@]}"; do
        dir=${builds[$b]}
        if [ ${#builds[@]} -eq 1 ]; then label=Kestrow; else label="Kestrow $(basename "$dir")"; fi
        printf 'contender\t%s\t%s\t%s\n' "$label" "$dir/x86_64/bin" "$work/single/$b"
    done
    for setting in "${settings[@]}"; do printf 'single\t%s\n' "$setting"; done
    for shape in "${shapes[@]}"; do printf 'shape\t%s\n' "$(cat "$products/$shape/shape.txt")"; done
} > "$config"

WindowsPath() { echo "Z:${1//\//\\}"; }
result=$work/result.md
rm -f "$result"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
echo "running $runs runs in one Wine prefix (progress: $work/progress.log)" >&2
: > "$work/progress.log"
# Other work on the machine disturbs the figures less when the benchmark's
# processes (Xvfb, the Wine server and the programs) go first.
priority=()
[ "$(id -u)" = 0 ] && priority=(nice -n -10)
KESTROW_WINE_TEMPLATE=${builds[0]}/x86_64/wine-template "${priority[@]}" \
    "$root/tools/wine/run-in-prefix.sh" "$runner" "$(WindowsPath "$config")" "$(WindowsPath "$result")" \
    > "$work/progress.log" 2>&1 &
bench_pid=$!
tail -n +1 -f --pid=$bench_pid "$work/progress.log" >&2 &
tail_pid=$!
status=0
wait $bench_pid || status=$?
wait $tail_pid 2>/dev/null || true
[ $status -eq 0 ] && [ -f "$result" ] || { echo "the benchmark failed (exit $status)" >&2; exit 1; }

echo "## Kestrow benchmark, $(date -u +%Y-%m-%d)"
echo
echo "$(nproc) cores, load average $load_before before and $(cut -d' ' -f1-3 /proc/loadavg) after;" \
     "$(/usr/lib/wine/wine64 --version 2>/dev/null || echo Wine), x86_64 builds, one prefix, runs alternated;" \
     "NSIS $(makensis -VERSION) amd64-unicode, zlib and /SOLID lzma."
echo
cat "$result"
echo
"$here/sizes.sh" "$products" "$work/single" "${#builds[@]}" "${shapes[@]}"
echo
# The budgets, as tools/size-report.sh keeps them.
budget() { sed -n "s/^$1=\([0-9]*\).*/\1/p" "$root/tools/size-report.sh"; }
echo "The i686 programs (the deliverable), bytes; NSIS's smallest x86 stub is 89600:"
echo
echo "| Build | setup.exe (budget $(budget SETUP_BUDGET)) | uninst.exe (budget $(budget UNINST_BUDGET)) |"
echo "|---|--:|--:|"
for dir in "${builds[@]}"; do
    echo "| $(basename "$dir") | $(stat -c %s "$dir/i686/bin/setup.exe") | $(stat -c %s "$dir/i686/bin/uninst.exe") |"
done
