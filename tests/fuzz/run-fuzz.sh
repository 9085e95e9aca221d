#!/bin/bash
# run-fuzz.sh FUZZER SECONDS [ARTIFACT_DIR [CORPUS [DICTIONARY]]]
#
# Fuzzes a target for SECONDS seconds (by default the Install.log loader's,
# with its seed corpus and dictionary), starting from a copy of the seed
# corpus in a temporary folder (what the run finds is not added to
# the repository). Exit code 0: nothing found; anything else: a crash, a
# sanitizer report, a broken invariant, a time-out or a memory blow-up; the
# input that caused it is kept in ARTIFACT_DIR (default: the current folder)
# and can be replayed with "FUZZER that-file".
set -euo pipefail
fuzzer=$(realpath "${1:?usage: $0 FUZZER SECONDS [ARTIFACT_DIR]}")
seconds=${2:?usage: $0 FUZZER SECONDS [ARTIFACT_DIR]}
artifacts=$(realpath "${3:-.}")
here=$(cd "$(dirname "$0")" && pwd)
corpus=${4:-$here/corpus}
dictionary=${5-$here/install_log.dict}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$corpus"/* "$work"/

# -max_len: room for a log of 200 entries with long lines; -timeout: one
# input taking seconds is a finding too; -error_exitcode: libFuzzer's own
# default, 77, is the code with which our tests say they were skipped.
UBSAN_OPTIONS=print_stacktrace=1 "$fuzzer" "$work" \
    ${dictionary:+-dict="$dictionary"} \
    -max_total_time="$seconds" \
    -max_len=16384 \
    -timeout=10 \
    -error_exitcode=1 \
    -artifact_prefix="$artifacts/" \
    -print_final_stats=1
