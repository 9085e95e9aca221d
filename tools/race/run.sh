#!/bin/bash
# run.sh --setup PATH/setup.exe --uninst PATH/uninst.exe [--runs N] [--label NAME] [race.py options]
#
# The swap-race measurement (race.py, whose head says what it does): installs
# and uninstalls of a 200-entry product under Wine while a Linux process swaps
# the product's sub-folders for links to outside folders, counting the outside
# files written, created and deleted. A measurement, not a test: ctest and
# tools/run-tests.sh never run it. Given built x86_64 programs it needs nothing
# else from the build: it makes a template Wine prefix in build/race when
# neither --template, KESTROW_WINE_TEMPLATE nor build/x86_64/wine-template has one.
#
# Results: one line per run on the terminal and in build/race/<label>.tsv, the
# summary (min / median / max per run) in build/race/<label>-summary.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

if [ ! -x /usr/lib/wine/wine64 ] || ! command -v Xvfb >/dev/null || ! command -v python3 >/dev/null; then
    "$root/tools/install-deps.sh"
fi
# The programs under measurement go first where we may say so: other work on
# a small machine then disturbs the race less.
priority=()
[ "$(id -u)" = 0 ] && priority=(nice -n -5)
exec "${priority[@]}" python3 "$root/tools/race/race.py" "$@"
