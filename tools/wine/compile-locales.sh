#!/bin/sh
# compile-locales.sh DIR LOCALE...
#
# Compiles each locale (such as ru_RU.UTF-8) from the system's locale sources
# into DIR/<locale>, for LOCPATH=DIR: Wine takes each process's ANSI code page
# from its Unix locale (ru_RU gives 1251, ja_JP 932, pt_PT 1252), and a fresh
# machine has none of them compiled. A private folder, so that nothing of the
# machine's own locale archive is changed or relied upon. Safe to run again:
# a locale already there is kept.
set -eu
[ $# -ge 2 ] || { echo "usage: $0 DIR LOCALE..." >&2; exit 2; }
dir=$1
shift
mkdir -p "$dir"
for locale in "$@"; do
    [ -e "$dir/$locale/LC_CTYPE" ] && continue
    source=${locale%%.*}
    charmap=${locale#*.}
    # localedef warns about the sources' own style and exits 1 for it while
    # still writing the locale: what counts is that the locale is there.
    localedef -i "$source" -f "$charmap" "$dir/$locale" >/dev/null 2>&1 || true
    [ -e "$dir/$locale/LC_CTYPE" ] || { echo "cannot compile the locale $locale" >&2; exit 1; }
done
