#!/bin/bash
# install_under_wine_test.sh KESTROW-PACK X86_64-BUILD SOURCE-DIR
#
# End to end: a product with sub-folders, accented names and 150 data files
# is packed by kestrow-pack with the x86_64 programs of X86_64-BUILD/bin, and
# the distribution is installed under Wine with setup.exe -silent, each time
# in a fresh prefix (tools/wine/run-in-prefix.sh). What is installed must be
# exactly the product: every file byte for byte, nothing else beside
# Install.log; the uninstaller in the Windows folder under its listed name;
# the shortcuts of the captions in the Start-menu group and on the desktop.
# Then the Windows build of the tool, kestrow-pack.exe, packs the same
# product under Wine and must give the same distribution, byte for byte.
set -u
pack=$1
build=$2
root=$3
bin="$build/bin"
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-pack-wine.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

product="$work/product"
mkdir -p "$product/docs/img" "$product/data"
cp "$bin/hello.exe" "$product/Éditeur.exe"
printf 'caf\xe9 au lait\r\n' >"$product/café.txt"
printf 'Leia-me\r\n' >"$product/docs/leia-me.txt"
printf 'PNG' >"$product/docs/img/déjà vu.png"
for i in $(seq -w 1 150); do echo "data $i" >"$product/data/$i.dat"; done
cat >"$work/product.txt" <<'END'
# A product a packager might bring: accented names, sub-folders, many files.
product: Café Éditeur 1.0
folder: Café Éditeur
group: Café Éditeur
Éditeur.exe = Éditeur
café.txt = Café notes
docs/leia-me.txt = Leia-me
END

"$pack" --setup "$bin/setup.exe" --uninstaller "$bin/uninst.exe" \
    "$work/product.txt" "$product" "$work/dist" >"$work/pack.out" 2>&1 ||
    { cat "$work/pack.out"; echo "FAIL: kestrow-pack refused the product"; exit 1; }

# in_wine PREFIX-COPY PREPARE-COMMAND PROGRAM [ARGS...]: runs a program in a
# fresh prefix and keeps that prefix as PREFIX-COPY for reading back.
in_wine() {
    local keep=$1 prepare=$2
    shift 2
    LANG=C.UTF-8 KESTROW_WINE_TEMPLATE="$build/wine-template" KESTROW_PREPARE="$prepare" \
        KESTROW_KEEP_PREFIX="$keep" timeout 300 "$root/tools/wine/run-in-prefix.sh" "$@" \
        </dev/null >"$work/wine.out" 2>&1
}

in_wine "$work/installed" "cp -r '$work/dist' \"\$WINEPREFIX/drive_c/dist\"" 'C:\dist\setup.exe' -silent
status=$?
[ $status = 0 ] || fail "setup.exe -silent ended with $status: $(tail -5 "$work/wine.out")"

drive="$work/installed/drive_c"
target="$drive/Program Files/Café Éditeur"
(cd "$product" && find . -type f | sort) >"$work/expected.txt"
echo "./Install.log" >>"$work/expected.txt"
sort -o "$work/expected.txt" "$work/expected.txt"
(cd "$target" 2>/dev/null && find . -type f | sort) >"$work/installed.txt"
diff "$work/expected.txt" "$work/installed.txt" >"$work/diff.txt" ||
    fail "installed files differ from the product's (< product, > installed): $(head -10 "$work/diff.txt")"
while read -r file; do
    [ "$file" = "./Install.log" ] && continue
    cmp -s "$product/$file" "$target/$file" || fail "$file: installed bytes differ"
done <"$work/expected.txt"
cmp -s "$work/dist/Install.log" "$target/Install.log" || fail "Install.log: installed bytes differ"
cmp -s "$bin/uninst.exe" "$drive/windows/uninst-Cafe-Editeur.exe" ||
    fail "the uninstaller is not in the Windows folder as uninst-Cafe-Editeur.exe"

for link in "Start Menu/Programs/Café Éditeur/Éditeur.lnk" "Start Menu/Programs/Café Éditeur/Café notes.lnk" \
    "Start Menu/Programs/Café Éditeur/Leia-me.lnk"; do
    ls "$drive"/users/*/AppData/Roaming/Microsoft/Windows/"$link" >/dev/null 2>&1 || fail "no shortcut $link"
done
ls "$drive"/users/*/Desktop/Éditeur.lnk >/dev/null 2>&1 || fail "no desktop shortcut Éditeur.lnk"
ls "$drive"/users/*/Desktop/"Café notes.lnk" >/dev/null 2>&1 && fail "a desktop shortcut for a text file"
rm -rf "$work/installed"

# The Windows build of the tool, beside the programs it ships.
if [ -f "$bin/kestrow-pack.exe" ]; then
    prepare="mkdir -p \"\$WINEPREFIX/drive_c/work\" && cp -r '$product' '$work/product.txt' \"\$WINEPREFIX/drive_c/work/\""
    in_wine "$work/packed" "$prepare" "$bin/kestrow-pack.exe" 'C:\work\product.txt' 'C:\work\product' 'C:\work\dist'
    status=$?
    [ $status = 0 ] || fail "kestrow-pack.exe ended with $status: $(tail -5 "$work/wine.out")"
    diff -r "$work/dist" "$work/packed/drive_c/work/dist" >"$work/diff.txt" ||
        fail "kestrow-pack.exe made another distribution: $(head -5 "$work/diff.txt")"
else
    fail "$bin/kestrow-pack.exe is missing"
fi

[ $failures = 0 ] && echo "the packed product installs under Wine as described"
exit $((failures > 0))
