#!/bin/bash
# The main job: builds the kit three ways, assembles the bundled sample product
# and shows what the kit makes of it: the packager's check of its Install.log,
# natively and under Wine, then a silent and an interactive installation under
# Wine, with everything each one installed read back.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
"$root/tools/build.sh"

product="$build/x86_64/sample-product"
echo
echo "== The sample product (x86_64 build): $product"
ls -l "$product"

echo
echo "== Its Install.log, checked natively"
"$build/tools/logcheck/logcheck" "$product" || true

run_in_wine() {
    KESTROW_WINE_TEMPLATE="$build/x86_64/wine-template" timeout 120 "$root/tools/wine/run-in-prefix.sh" "$@"
}
win_product="Z:${product//\//\\}"
echo
echo "== The same check under Wine, by logcheck.exe"
run_in_wine "$build/x86_64/bin/logcheck.exe" "$win_product" | tr -d '\r' || true

echo
echo "== The kit at work under Wine (x86_64 build), in a fresh prefix"
KESTROW_BUILD_DIR="$build/x86_64" KESTROW_SCREEN_DIR="$build/x86_64/screenshots" \
    run_in_wine "$build/x86_64/bin/main_job.exe" </dev/null | tr -d '\r' | iconv -f WINDOWS-1252 -t UTF-8
echo "Screenshots of the welcome and progress windows: $build/x86_64/screenshots/main-job-*.png"

echo
echo "== The deliverable (i686 build)"
"$root/tools/check-pe.sh" i686 "$build/i686/bin/setup.exe" "$build/i686/bin/uninst.exe"
"$root/tools/size-report.sh" "$build/i686"
