#!/bin/bash
# Installs what the build needs, then configures and builds all three builds
# (native, x86_64 and i686 Windows) into build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build"
