#!/bin/bash
# Every test: the native unit tests, the build checks of both Windows builds
# and the end-to-end tests of the Windows programs under Wine, in one ctest run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build.sh"
ctest --test-dir "$root/build" -j2 --output-on-failure "$@"
"$root/tools/size-report.sh" "$root/build/i686"
