#!/bin/bash
# Every test: the native unit tests, the build checks of both Windows builds
# and the end-to-end tests of the Windows programs under Wine, then the slow
# tier of the 32-bit deliverable under emulation.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh"
# The fast tests first; then the slow tier, which registers an emulator for
# 32-bit programs while it runs and must not share the machine. A Windows-side
# test that fails is run once more in a fresh prefix: under load Wine has been
# seen to fail a program's start-up once in a few hundred runs; a real fault
# fails both times.
ctest --test-dir "$root/build" -j2 --output-on-failure -LE slow --repeat until-pass:2 "$@"
ctest --test-dir "$root/build" --output-on-failure -L slow "$@"
"$root/tools/size-report.sh" "$root/build/i686"
