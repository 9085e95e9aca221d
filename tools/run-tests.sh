#!/bin/bash
# Every test: the native unit tests (also built by clang under AddressSanitizer
# and UndefinedBehaviorSanitizer, with a replay of the loader's fuzz corpus),
# the build checks of both Windows builds and the end-to-end tests of the
# Windows programs under Wine, then the slow tier: the 32-bit deliverable under
# emulation and a few minutes of fuzzing the Install.log loader.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh"
# The template prefix every Windows-side test copies is made here, before the
# tests, so that its making never counts against the time ctest allows for
# listing a test program's cases.
echo "making the Wine template prefix..."
"$root/tools/wine/make-template.sh" "$root/build/x86_64/wine-template"
# The fast tests first; then the slow tier, which registers an emulator for
# 32-bit programs while it runs and must not share the machine. A Windows-side
# test that fails is run once more in a fresh prefix: under load Wine has been
# seen to fail a program's start-up once in a few hundred runs; a real fault
# fails both times.
ctest --test-dir "$root/build" -j2 --output-on-failure -LE slow --repeat until-pass:2 "$@"
ctest --test-dir "$root/build" --output-on-failure -L slow "$@"
"$root/tools/size-report.sh" "$root/build/i686"
