#!/bin/bash
# cli_test.sh KESTROW-PACK LOGCHECK
#
# The command-line manners of the packager's two tools: --help and --version,
# errors on standard error only, the documented exit codes, and a refused
# product or a wrong output folder leaving nothing written. Notes and
# warnings (litter skipped, a link followed, no version) go to standard
# error; a product too big for one zip archive is refused before anything
# is written; the zip reads back with unzip and zipinfo; logcheck finds
# listed files with accented names beside the log.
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
printf 'product: Editor\nfolder: Editor\ngroup: Editor\nversion: 1.0\neditor.exe = Editor\n' >"$work/good.txt"
printf 'product: Editor\nfolder: Editor\ngroup: Editor\neditor.exe = Editor\n' >"$work/noversion.txt"
printf 'product: Editor\nfolder: Editor\ngroup: Editor\neditor.exe = exec!\n' >"$work/bad.txt"
kit=(--setup "$work/kit/setup.exe" --uninstaller "$work/kit/uninst.exe")

run pack-help 0 "usage: kestrow-pack" "" "$pack" --help
run pack-version 0 "kestrow-pack [0-9]" "" "$pack" --version
run pack-no-arguments 2 "" "expected DESCRIPTION" "$pack"
run pack-unknown-option 2 "" "unknown option --quiet" "$pack" --quiet a b c
run pack-option-without-value 2 "" "--sign needs a file" "$pack" a b c --sign
run pack-sign-without-password 2 "" "go together" "$pack" --sign x.p12 a b c
run pack-missing-description 2 "" "cannot read" "$pack" "${kit[@]}" "$work/none.txt" "$work/product" "$work/out"
run pack-help-litter 0 "unless a description line names the file" "" "$pack" --help
for name in .DS_Store Thumbs.db desktop.ini __MACOSX/ '~\$\*' .git/; do
    grep -q -- " $name\( \|$\)" "$work/stdout" || fail "pack-help-litter: --help does not list $name"
done
run pack-help-links 0 "a link to a file is followed" "" "$pack" --help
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

run pack-no-version 0 "4 entries" "warning: noversion.txt: no version line" \
    "$pack" "${kit[@]}" "$work/noversion.txt" "$work/product" "$work/noversion-out"

# Litter is skipped with a note and never reaches the distribution.
mkdir -p "$work/littered/sub/.git" "$work/littered/__MACOSX"
cp "$work/product/editor.exe" "$work/littered/"
for name in .DS_Store sub/Thumbs.db sub/.git/HEAD __MACOSX/._editor.exe sub/data.txt; do
    echo "$name" >"$work/littered/$name"
done
run pack-litter 0 "4 entries" 'note: file "\.DS_Store": skipped: made by the macOS Finder' \
    "$pack" "${kit[@]}" "$work/good.txt" "$work/littered" "$work/littered-out"
for note in 'folder "__MACOSX": skipped' 'folder "sub/.git": skipped' 'file "sub/Thumbs.db": skipped'; do
    grep -qF "$note" "$work/stderr" || fail "pack-litter: no note $note: $(cat "$work/stderr")"
done
[ "$(cd "$work/littered-out" && find . -type f | sort | tr '\n' ' ')" = \
  "./Install.log ./editor.exe ./setup.exe ./sub/data.txt ./uninst-Editor.exe " ] ||
    fail "pack-litter: the distribution holds $(cd "$work/littered-out" && find . | sort | tr '\n' ' ')"

# Links: a link to a file is packed as a copy, with a note; a link to a
# folder and a link loop are refused as links, and nothing is written.
mkdir -p "$work/linked"
ln -s "$work/product/editor.exe" "$work/linked/editor.exe"
run pack-file-link 0 "3 entries" 'note: file "editor.exe": a symbolic link: packed as a copy' \
    "$pack" "${kit[@]}" "$work/good.txt" "$work/linked" "$work/linked-out"
[ -L "$work/linked-out/editor.exe" ] && fail "pack-file-link: the distribution holds a link"
cmp -s "$work/product/editor.exe" "$work/linked-out/editor.exe" || fail "pack-file-link: not a copy of the target"
ln -s "$work/product/docs" "$work/linked/docs"
ln -s loop "$work/linked/loop"
run pack-folder-link 1 "" '"docs": a symbolic link to the folder' \
    "$pack" "${kit[@]}" "$work/good.txt" "$work/linked" "$work/linked-refused"
grep -q '"loop": a symbolic link to "loop", which is no file' "$work/stderr" || fail "pack-folder-link: the loop: $(cat "$work/stderr")"
[ "$(grep -c 'name too long\|symbolic link to' "$work/stderr")" = 2 ] || fail "pack-folder-link: $(cat "$work/stderr")"
[ -e "$work/linked-refused" ] && fail "pack-folder-link: the output folder was written"

# The zip, read back by unzip's own test and zipinfo.
run pack-zip 0 "SHA-256" "" "$pack" "${kit[@]}" --zip "$work/good.txt" "$work/product" "$work/zipped"
unzip -t "$work/zipped.zip" >"$work/unzip.log" 2>&1 || fail "unzip -t: $(cat "$work/unzip.log")"
grep -q "No errors detected" "$work/unzip.log" || fail "unzip -t: $(cat "$work/unzip.log")"
[ "$(zipinfo -1 "$work/zipped.zip" | tr '\n' ' ')" = \
  "Install.log docs/ docs/manual.txt editor.exe setup.exe uninst-Editor.exe " ] ||
    fail "zipinfo lists $(zipinfo -1 "$work/zipped.zip" | tr '\n' ' ')"

# Too big for one zip archive (sparse files: no bytes are written or read):
# refused before anything is written, whether one file or the whole passes
# 4 GiB.
while IFS=: read -r name sizes says; do
    mkdir -p "$work/huge-$name"
    cp "$work/product/editor.exe" "$work/huge-$name/"
    n=0
    for size in ${sizes//,/ }; do
        n=$((n + 1))
        truncate -s "$size" "$work/huge-$name/part$n.bin"
    done
    run "pack-zip-too-big-$name" 1 "" "$says" \
        "$pack" "${kit[@]}" --zip "$work/good.txt" "$work/huge-$name" "$work/huge-$name-out"
    grep -q "cannot be packed into one zip archive; nothing was written" "$work/stderr" ||
        fail "pack-zip-too-big-$name: $(cat "$work/stderr")"
    for written in "$work/huge-$name-out" "$work/huge-$name-out.zip" "$work/huge-$name-out.partial"; do
        [ -e "$written" ] && fail "pack-zip-too-big-$name: $written was written"
    done
done <<'SHAPES'
one:4294967296:part1.bin has 4294967296 bytes
two:3221225472,2147483648:the files before setup.exe already fill 4 GiB
SHAPES

# Accented names: packed, and found beside the log by logcheck on Linux.
mkdir -p "$work/accented/Pasta $(printf '\xc3\x93')tima"
cp "$work/product/editor.exe" "$work/accented/"
echo "caf" >"$work/accented/Caf$(printf '\xc3\xa9').txt"
echo "leia" >"$work/accented/Pasta $(printf '\xc3\x93')tima/Leia-me $(printf '\xe2\x82\xac').txt"
run pack-accented 0 "5 entries" "" "$pack" "${kit[@]}" "$work/good.txt" "$work/accented" "$work/accented-out"
run logcheck-accented 0 "Caf$(printf '\xc3\xa9').txt" "" "$logcheck" "$work/accented-out"
grep -q "not beside the log" "$work/stdout" && fail "logcheck-accented: $(grep 'not beside' "$work/stdout")"
rm "$work/accented-out/Caf$(printf '\xc3\xa9').txt"
run logcheck-accented-missing 0 "is not beside the log" "" "$logcheck" "$work/accented-out"
[ "$(grep -c 'not beside the log' "$work/stdout")" = 1 ] || fail "logcheck-accented-missing: $(grep 'warning' "$work/stdout")"

# Names within the log's limits that leave an install over an earlier
# version no room for its set-aside names under the longest default folder:
# packed, with a warning from both tools; logcheck tells the longest
# destination the log leaves room for.
folder80=$(printf 'L%.0s' $(seq 80))
name90="$(printf 'n%.0s' $(seq 86)).txt"
mkdir -p "$work/longnames"
cp "$work/product/editor.exe" "$work/longnames/"
echo "long" >"$work/longnames/$name90"
printf 'product: Editor\nfolder: %s\ngroup: Editor\nversion: 1.0\neditor.exe = Editor\n' "$folder80" >"$work/longnames.txt"
run pack-long-names 0 "4 entries" "warning: longnames.txt:2:9: an install over an earlier version in the longest default folder" \
    "$pack" "${kit[@]}" "$work/longnames.txt" "$work/longnames" "$work/longnames-out"
run logcheck-long-names 0 "destination: at most 168 characters (156 for an install over an earlier version)" "" \
    "$logcheck" "$work/longnames-out"
grep -q "warning: an install over an earlier version in the longest default folder (84 characters and the product folder, 164)" \
    "$work/stdout" || fail "logcheck-long-names: $(grep 'warning' "$work/stdout")"
run logcheck-short-names 0 "destination: at most 241 characters (229 for" "" "$logcheck" "$work/out"
grep -q "longest default folder" "$work/stdout" && fail "logcheck-short-names: $(grep 'warning' "$work/stdout")"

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
