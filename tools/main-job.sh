#!/bin/bash
# The main job: builds the kit, then walks the packager's path with the
# bundled sample product: the packaging tool makes its distribution from the
# product folder and sample/product.txt, the programs' own loader reads its
# Install.log back, and the kit installs, uninstalls and reinstalls it under
# Wine, showing what each step left on the machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
pack="$build/tools/pack/kestrow-pack"
"$root/tools/build.sh"

# The product folder holds what the product's own build made: here the
# sample's program, built with the kit, and its text file.
make_product() {  # make_product FOLDER HELLO.EXE
    rm -rf "$1"
    mkdir -p "$1"
    cp "$2" "$root/sample/leia-me.txt" "$1/"
}

echo
echo "== Packing the sample product: kestrow-pack sample/product.txt build/sample-files build/sample-distribution"
make_product "$build/sample-files" "$build/i686/bin/hello.exe"
"$pack" "$root/sample/product.txt" "$build/sample-files" "$build/sample-distribution"
(cd "$build/sample-distribution" && ls -l)

echo
echo "== Its Install.log, as the programs read it (logcheck)"
"$build/tools/logcheck/logcheck" "$build/sample-distribution"

# The i686 programs cannot run under Wine on this machine: the same product,
# packed the same way with the x86_64 programs, shows the kit at work.
echo
echo "== The kit at work under Wine on the same product, packed with the x86_64 programs"
make_product "$build/x86_64/sample-files" "$build/x86_64/bin/hello.exe"
"$pack" --setup "$build/x86_64/bin/setup.exe" --uninstaller "$build/x86_64/bin/uninst.exe" \
    "$root/sample/product.txt" "$build/x86_64/sample-files" "$build/x86_64/sample-distribution" >/dev/null
echo "installing, uninstalling and reinstalling under Wine in a fresh prefix (about a minute)..."
KESTROW_WINE_TEMPLATE="$build/x86_64/wine-template" KESTROW_BUILD_DIR="$build/x86_64" \
    KESTROW_SCREEN_DIR="$build/x86_64/screenshots" \
    timeout 300 "$root/tools/wine/run-in-prefix.sh" "$build/x86_64/bin/main_job.exe" </dev/null |
    tr -d '\r' | iconv -f WINDOWS-1252 -t UTF-8
echo "Screenshots of the windows: $build/x86_64/screenshots/main-job-*.png"

echo
echo "== The deliverable (i686 build)"
"$root/tools/check-pe.sh" i686 "$build/i686/bin/setup.exe" "$build/i686/bin/uninst.exe"
"$root/tools/size-report.sh" "$build/i686"
