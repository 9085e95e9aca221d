#!/bin/bash
# sizes.sh PRODUCTS SINGLE_DIR BUILD_COUNT SHAPE...
#
# The benchmark's download sizes as a markdown table, one row per build and
# product shape: the single-file distributions' payloads (from kestrow-pack's
# report beside each, SINGLE_DIR/<build>/<shape>/<setting>.report) against
# NSIS's, and the whole installers. NSIS appends its compressed header (file
# names, the script) and its data to its stub, so its payload is the
# installer's size less the stub's as makensis -V4 reports it ("EXE header
# size", in PRODUCTS/<shape>/installer.log and installer-lzma.log): like
# ours, it then holds the names as well as the bytes. The ratios are the
# payloads': fast against NSIS zlib (its default), max against NSIS /SOLID
# lzma.
set -euo pipefail
products=$1
single=$2
count=$3
shift 3
stub() {  # stub MAKENSIS-LOG: the stub's bytes in the installer
    local size
    size=$(sed -n 's/^EXE header size: *\([0-9]*\) \/.*/\1/p' "$1")
    [ -n "$size" ] || { echo "no \"EXE header size\" in $1: run makensis with -V4" >&2; exit 1; }
    echo "$size"
}

payload() {  # payload REPORT: the payload's bytes as kestrow-pack reported them
    sed -n 's/^  payload (--compress [a-z]*): \([0-9]*\) bytes.*/\1/p' "$1"
}
packing() {  # packing REPORT: the packing time run.sh added, ms
    sed -n 's/^packing ms \([0-9]*\)$/\1/p' "$1"
}
ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'
}

echo "Downloads, bytes: the payload (the files with their names, packed) and the whole installer;"
echo "NSIS's payload is its installer less its stub as makensis reports it (amd64-unicode)."
echo "Packing: kestrow-pack --single-file, whole run, ms."
echo
echo "| Build | Product | Product bytes | fast payload | max payload | NSIS zlib payload | NSIS lzma payload |" \
     "fast / NSIS zlib | max / NSIS lzma | fast setup.exe | max setup.exe | nsis-setup.exe | nsis-lzma-setup.exe |" \
     "packing fast | packing max |"
echo "|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|"
for ((b = 0; b < count; b++)); do
    for shape in "$@"; do
        dir=$products/$shape
        files=$(cut -f3 "$dir/shape.txt")
        fast=$single/$b/$shape/fast
        max=$single/$b/$shape/max
        for report in "$fast.report" "$max.report"; do
            [ -f "$report" ] || { echo "no $report: pack the single-file distributions first" >&2; exit 1; }
        done
        zlib_exe=$(stat -c %s "$dir/nsis-setup.exe")
        lzma_exe=$(stat -c %s "$dir/nsis-lzma-setup.exe")
        zlib_payload=$((zlib_exe - $(stub "$dir/installer.log")))
        lzma_payload=$((lzma_exe - $(stub "$dir/installer-lzma.log")))
        fast_payload=$(payload "$fast.report")
        max_payload=$(payload "$max.report")
        echo "| $b | $shape | $files | $fast_payload | $max_payload | $zlib_payload | $lzma_payload |" \
             "$(ratio "$fast_payload" "$zlib_payload") | $(ratio "$max_payload" "$lzma_payload") |" \
             "$(stat -c %s "$fast/setup.exe") | $(stat -c %s "$max/setup.exe") | $zlib_exe | $lzma_exe |" \
             "$(packing "$fast.report") | $(packing "$max.report") |"
    done
done
