#!/bin/bash
# The main job: builds the kit three ways, assembles the bundled sample product
# and shows what the kit makes of it: the packager's check of its Install.log,
# natively and under Wine, and the installer and uninstaller started on it
# under Wine.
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
echo "== setup.exe and uninst.exe started on it under Wine (they load the log and end)"
set +e
run_in_wine "$product/setup.exe" </dev/null >/dev/null 2>&1
echo "setup.exe exit code: $?"
run_in_wine "$product/uninst.exe" "$win_product\\" </dev/null >/dev/null 2>&1
echo "uninst.exe exit code: $?"
set -e

echo
echo "== The deliverable (i686 build)"
"$root/tools/check-pe.sh" i686 "$build/i686/bin/setup.exe" "$build/i686/bin/uninst.exe"
"$root/tools/size-report.sh" "$build/i686"
