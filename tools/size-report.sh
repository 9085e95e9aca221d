#!/bin/sh
# size-report.sh [BUILD_DIR]
#
# Reports the sizes of setup.exe, setup-single.exe and uninst.exe from the i686 build (the
# deliverable) against their budgets, icon and manifest included, and the
# size of each one's resource section. BUILD_DIR defaults to build/i686 under
# the repository; the programs are in BUILD_DIR/bin.
#
# A report, not a test: it exits 0 whether or not the programs fit their
# budgets, and 1 only when a program is missing.

set -u

# Budgets in bytes. They grew with what both programs now do: installs as
# transactions (the journal, setting replaced files aside, rollback, the checks
# before the first change), upgrades and the removal of old installations,
# handle-based link checks, per-user entries, the uninstaller's removal of its
# folders and its own file, and in setup.exe the stamped block with the SHA-256
# of Install.log and of every file, checked with code of its own (and with the
# processor's SHA instructions where it has them). Every write, rename and
# delete below our folders goes through handles opened one level at a time
# (shortcuts included, written from memory through a handle), and an
# unattended run without boxes takes a path of its own that builds no window.
# Both programs delay-load user32 and gdi32 (and setup.exe ole32), so that a
# run that shows nothing never starts them: the delayed import tables take
# about 1 KiB in each. Every file, registry and window call has a UTF-16 form
# beside the single-byte one, looked up at run time on the NT family. The
# programs start at an entry point of their own, without MinGW's start-up
# code. With all of it setup.exe takes 126464 bytes (123.5 KiB) and uninst.exe
# 104960 (102.5 KiB): both are over their budgets, which stay where a program
# of ours must get back to. Each budget stays below NSIS's smallest x86 stub
# (89600 bytes), the size an installer of ours must beat.
SETUP_BUDGET=89088    # 87 KiB
UNINST_BUDGET=64512   # 63 KiB
NSIS_SMALLEST_STUB=89600
# setup-single.exe, the one-file distribution's program: the folder
# setup.exe with the payload's reader, the deflate and LZMA decoders and
# -extract. Its budget is NSIS's LZMA stub for x86 (ANSI), what an installer
# that carries its files must beat.
SINGLE_BUDGET=96768   # 94.5 KiB

repo=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$repo/build/i686}
bin_dir=$build_dir/bin

missing=0
for program in setup.exe setup-single.exe uninst.exe; do
    if [ ! -f "$bin_dir/$program" ]; then
        echo "size-report: $bin_dir/$program not found; build the i686 programs first" >&2
        missing=1
    fi
done
[ "$missing" -eq 0 ] || exit 1

Kib() {
    awk -v n="$1" 'BEGIN { printf "%.1f", n / 1024 }'
}

# ResourceSize EXE: the size of .rsrc, the icon and the manifest with their
# directory, and the format of EXE; "?" when objdump cannot read it.
ResourceSize() {
    for objdump in i686-w64-mingw32-objdump x86_64-w64-mingw32-objdump; do
        sections=$("$objdump" -h "$1" 2>/dev/null) || continue
        format=$(printf '%s\n' "$sections" | sed -n 's/.*file format //p' | head -n 1)
        size=$(printf '%s\n' "$sections" | awk '$2 == ".rsrc" { print $3; exit }')
        if [ -n "$size" ]; then
            echo "$((0x$size)) $format"
        else
            echo "0 $format"
        fi
        return
    done
    echo "? unknown"
}

over=""
echo "Programs in $bin_dir (whole files, icon and manifest included):"
for program in setup.exe setup-single.exe uninst.exe; do
    exe=$bin_dir/$program
    case $program in
        setup.exe) budget=$SETUP_BUDGET ;;
        setup-single.exe) budget=$SINGLE_BUDGET ;;
        uninst.exe) budget=$UNINST_BUDGET ;;
    esac
    bytes=$(wc -c < "$exe" | tr -d ' ')
    margin=$((budget - bytes))
    if [ "$margin" -ge 0 ]; then
        verdict="within budget, $margin bytes ($(Kib "$margin") KiB) to spare"
    else
        verdict="OVER BUDGET by $((-margin)) bytes ($(Kib $((-margin))) KiB)"
        over="$over $program"
    fi
    printf '  %-16s %7d bytes (%s KiB), budget %d (%d KiB): %s\n' "$program" "$bytes" \
        "$(Kib "$bytes")" "$budget" $((budget / 1024)) "$verdict"

    set -- $(ResourceSize "$exe")
    case $1 in
        "?") echo "              resources: unknown, objdump cannot read $program" ;;
        0) echo "              resources: none, no .rsrc section (no icon, no manifest)" ;;
        *) echo "              resources (.rsrc): $1 bytes ($(Kib "$1") KiB)" ;;
    esac
    if [ "$2" != pei-i386 ] && [ "$2" != unknown ]; then
        echo "              note: $program is $2, not pei-i386; the budgets are for the i686 build"
    fi
done

if [ -n "$over" ]; then
    echo "!!! OVER BUDGET:$over"
else
    echo "Every program is within its budget."
fi
for program in setup.exe uninst.exe; do
    bytes=$(wc -c < "$bin_dir/$program" | tr -d ' ')
    if [ "$bytes" -ge "$NSIS_SMALLEST_STUB" ]; then
        echo "!!! $program is not smaller than NSIS's smallest x86 stub ($NSIS_SMALLEST_STUB bytes)"
    fi
done
exit 0
