#!/bin/sh
# across_code_pages.sh WINE_TESTS_EXE
#
# Run by run-in-prefix.sh --host: the product with Portuguese names installed
# under code page 1252 and then uninstalled, in the same prefix, under code
# page 1251, as two Wine processes with their own locales (the body is
# OtherMachines.* in other_machines_test.cpp; LOCPATH names the compiled
# locales).
set -u
[ $# -eq 1 ] || { echo "usage: $0 WINE_TESTS_EXE" >&2; exit 2; }
run() {
    /usr/lib/wine/wine64 "$1" --gtest_filter=OtherMachines.*
}
LC_ALL=pt_PT.UTF-8 KESTROW_TEST_ACP=1252 KESTROW_TEST_PHASE=install run "$1" || exit 1
LC_ALL=ru_RU.UTF-8 KESTROW_TEST_ACP=1251 KESTROW_TEST_PHASE=uninstall run "$1"
