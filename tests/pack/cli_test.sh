#!/bin/bash
# cli_test.sh KESTROW-PACK LOGCHECK
#
# The command-line manners of the packager's two tools: --help and --version,
# errors on standard error only, the documented exit codes, and a refused
# product or a wrong output folder leaving nothing written.
set -u
pack=$1
logcheck=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-cli.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# run NAME EXPECTED-CODE STDOUT-PATTERN STDERR-PATTERN COMMAND...
# An empty pattern means that stream must stay empty.
run() {
    local name=$1 code=$2 out=$3 err=$4
    shift 4
    "$@" >"$work/stdout" 2>"$work/stderr"
    local got=$?
    [ "$got" = "$code" ] || fail "$name: exit code $got, expected $code"
    for stream in out err; do
        local pattern
        [ $stream = out ] && pattern=$out || pattern=$err
        if [ -z "$pattern" ]; then
            [ -s "$work/std$stream" ] && fail "$name: std$stream should be empty: $(head -3 "$work/std$stream")"
        else
            grep -q -- "$pattern" "$work/std$stream" || fail "$name: std$stream lacks \"$pattern\": $(head -3 "$work/std$stream")"
        fi
    done
}

mkdir -p "$work/product/docs" "$work/kit" "$work/photos"
echo "MZ" >"$work/kit/setup.exe"
echo "MZ" >"$work/kit/uninst.exe"
echo "program" >"$work/product/editor.exe"
echo "manual" >"$work/product/docs/manual.txt"
echo "a photo" >"$work/photos/cat.jpg"
printf 'product: Editor\nfolder: Editor\ngroup: Editor\neditor.exe = Editor\n' >"$work/good.txt"
printf 'product: Editor\nfolder: Editor\ngroup: Editor\neditor.exe = exec!\n' >"$work/bad.txt"
kit=(--setup "$work/kit/setup.exe" --uninstaller "$work/kit/uninst.exe")

run pack-help 0 "usage: kestrow-pack" "" "$pack" --help
run pack-version 0 "kestrow-pack [0-9]" "" "$pack" --version
run pack-no-arguments 2 "" "expected DESCRIPTION" "$pack"
run pack-unknown-option 2 "" "unknown option --quiet" "$pack" --quiet a b c
run pack-option-without-value 2 "" "--sign needs a file" "$pack" a b c --sign
run pack-sign-without-password 2 "" "go together" "$pack" --sign x.p12 a b c
run pack-missing-description 2 "" "cannot read" "$pack" "${kit[@]}" "$work/none.txt" "$work/product" "$work/out"
run pack-refused 1 "" "bad.txt:4:14: tags are written in capitals" \
    "$pack" "${kit[@]}" "$work/bad.txt" "$work/product" "$work/out"
[ -e "$work/out" ] && fail "pack-refused: the output folder was written"
run pack-missing-kit 2 "" "cannot read .*nowhere.exe" \
    "$pack" --setup "$work/nowhere.exe" "$work/good.txt" "$work/product" "$work/out"
run pack-foreign-output 2 "" "no earlier distribution" \
    "$pack" "${kit[@]}" "$work/good.txt" "$work/product" "$work/photos"
[ "$(ls "$work/photos")" = "cat.jpg" ] || fail "pack-foreign-output: the folder was changed"
run pack-written 0 "4 entries" "" "$pack" "${kit[@]}" "$work/good.txt" "$work/product" "$work/out"
run pack-rewritten 0 "4 entries" "" "$pack" "${kit[@]}" "$work/good.txt" "$work/product" "$work/out"

# A deep tree without placeholder files: its folders hold only folders down
# to the one file, and the file is listed with its whole path.
mkdir -p "$work/deep/data/maps/x/y"
echo "map" >"$work/deep/data/maps/x/y/z.map"
cp "$work/product/editor.exe" "$work/deep/"
run pack-deep-tree 0 "4 entries" "" "$pack" "${kit[@]}" "$work/good.txt" "$work/deep" "$work/deep-out"
grep -q 'data\\maps\\x\\y\\z.map' "$work/deep-out/Install.log" || fail "pack-deep-tree: the deep file is not listed"
cmp -s "$work/deep/data/maps/x/y/z.map" "$work/deep-out/data/maps/x/y/z.map" || fail "pack-deep-tree: the deep file was not copied"
run logcheck-deep-tree 0 "loadable" "" "$logcheck" "$work/deep-out"

run logcheck-help 0 "usage: logcheck" "" "$logcheck" --help
run logcheck-version 0 "logcheck [0-9]" "" "$logcheck" --version
run logcheck-loadable 0 "loadable" "" "$logcheck" "$work/out"
run logcheck-unknown-option 2 "" "unknown option --all" "$logcheck" --all
run logcheck-two-files 2 "" "expected one" "$logcheck" a b
run logcheck-unreadable 2 "" "cannot read" "$logcheck" "$work/none.log"
printf 'not a log\r\n' >"$work/refused.log"
run logcheck-refused 1 "refused: header line 1" "" "$logcheck" "$work/refused.log"

[ $failures = 0 ] && echo "all command-line checks passed"
exit $((failures > 0))
