#!/bin/bash
# Installs what the build needs, then configures and builds all three builds
# (native, x86_64 and i686 Windows) into build/. The compilers' output goes
# to build/build.log; only a failure shows its end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
"$root/tools/install-deps.sh"
mkdir -p "$build"
log="$build/build.log"
echo "building: native, x86_64 and i686 Windows (a few minutes the first time; log: $log)..."
if ! { cmake -S "$root" -B "$build" -G Ninja && cmake --build "$build"; } >"$log" 2>&1; then
    grep -E -A5 'error|FAILED' "$log" | tail -n 40 >&2 || tail -n 40 "$log" >&2
    echo "the build failed; the whole output is in $log" >&2
    exit 1
fi
