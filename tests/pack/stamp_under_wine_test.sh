#!/bin/bash
# stamp_under_wine_test.sh KESTROW-PACK X86_64-BUILD SOURCE-DIR
#
# A distribution that vouches for itself, end to end: kestrow-pack packs a
# product whose description gives its version, publisher and web address,
# with the x86_64 programs of X86_64-BUILD/bin, and signs them with a
# throwaway certificate. The signed, stamped setup.exe verifies, installs the
# product under Wine with those details in its Uninstall entry, refuses the
# distribution when its Install.log was changed, and fails the copy of a
# product file that was changed, installing the rest.
set -u
pack=$1
build=$2
root=$3
bin="$build/bin"
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-stamp-wine.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

printf 'throwaway-%s\n' "$RANDOM$RANDOM" >"$work/password.txt"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
    -subj "/CN=Kestrow test signer" -addext extendedKeyUsage=codeSigning 2>"$work/openssl.log" &&
    openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/cert.p12" \
        -passout "file:$work/password.txt" 2>>"$work/openssl.log" ||
    { cat "$work/openssl.log"; echo "cannot make the throwaway certificate"; exit 1; }

product="$work/product"
mkdir -p "$product/docs"
cp "$bin/hello.exe" "$product/editor.exe"
head -c 200000 /dev/urandom >"$product/docs/data.bin"
printf 'Leia-me\r\n' >"$product/docs/leia-me.txt"
cat >"$work/product.txt" <<'END'
product: Stamped Editor 4.2
folder: Stamped Editor
group: Stamped Editor
version: 4.2.0
publisher: Quorvel Lda.
url: https://quorvel.example/editor
editor.exe = Stamped Editor
docs/leia-me.txt = Leia-me
END

"$pack" --setup "$bin/setup.exe" --uninstaller "$bin/uninst.exe" --sign "$work/cert.p12" \
    --password-file "$work/password.txt" "$work/product.txt" "$product" "$work/dist" >"$work/pack.out" 2>&1 ||
    { cat "$work/pack.out"; echo "FAIL: kestrow-pack refused the product"; exit 1; }
osslsigncode verify -CAfile "$work/cert.pem" -in "$work/dist/setup.exe" >"$work/verify.log" 2>&1 ||
    fail "the stamped setup.exe does not verify: $(tail -3 "$work/verify.log")"

# install NAME CHANGE: copies the distribution into a fresh prefix, runs CHANGE
# (a shell command, in the copy) and installs silently without boxes, with a
# transcript; the prefix is kept as $work/NAME, the exit status in $status.
install() {
    local name=$1 change=$2
    local prepare="cp -r '$work/dist' \"\$WINEPREFIX/drive_c/dist\" && cd \"\$WINEPREFIX/drive_c/dist\" && $change"
    LANG=C.UTF-8 KESTROW_WINE_TEMPLATE="$build/wine-template" KESTROW_PREPARE="$prepare" \
        KESTROW_KEEP_PREFIX="$work/$name" timeout 300 "$root/tools/wine/run-in-prefix.sh" \
        'C:\dist\setup.exe' -silent -noboxes -log 'C:\install.txt' </dev/null >"$work/wine.out" 2>&1
    status=$?
}

target() {
    echo "$work/$1/drive_c/Program Files/Stamped Editor"
}

# A value of the product's Uninstall entry as system.reg holds it.
entry_value() {
    awk -v name="\"$2\"" '
        /^\[/ { inside = index($0, "Uninstall\\\\Stamped Editor]") > 0 }
        inside && index($0, name "=") == 1 { print substr($0, length(name) + 2) }
    ' "$work/$1/system.reg"
}

install intact true
[ $status = 0 ] || fail "the intact distribution ended with $status: $(tail -5 "$work/wine.out")"
for file in editor.exe docs/data.bin docs/leia-me.txt; do
    cmp -s "$product/$file" "$(target intact)/$file" || fail "$file: not installed byte for byte"
done
[ "$(entry_value intact DisplayVersion)" = '"4.2.0"' ] || fail "DisplayVersion: $(entry_value intact DisplayVersion)"
[ "$(entry_value intact Publisher)" = '"Quorvel Lda."' ] || fail "Publisher: $(entry_value intact Publisher)"
[ "$(entry_value intact URLInfoAbout)" = '"https://quorvel.example/editor"' ] ||
    fail "URLInfoAbout: $(entry_value intact URLInfoAbout)"
[ "$(entry_value intact DisplayName)" = '"Stamped Editor"' ] || fail "DisplayName: $(entry_value intact DisplayName)"
rm -rf "$work/intact"

# One more line at the end of Install.log: the loader alone would not notice.
install changed-log "printf 'x\\r\\n' >>Install.log"
[ $status = 1 ] || fail "a changed Install.log ended with $status, expected 1"
[ -e "$(target changed-log)" ] && fail "a changed Install.log still installed something"
grep -q "Install.log refused: its SHA-256 differs" "$work/changed-log/drive_c/install.txt" ||
    fail "the transcript does not say why Install.log was refused"
rm -rf "$work/changed-log"

install changed-file "printf 'Z' | dd of=docs/data.bin bs=1 seek=100000 conv=notrunc status=none"
[ $status = 1 ] || fail "a changed product file ended with $status, expected 1 (nothing installed)"
# The failed copy rolls the whole install back: nothing of it stays.
[ -e "$(target changed-file)" ] && fail "a changed product file still left the product folder"
grep -q "the install failed: everything it changed is put back" "$work/changed-file/drive_c/install.txt" ||
    fail "the transcript does not tell the rollback"
grep -q "docs\\\\data.bin: its SHA-256 differs" "$work/changed-file/drive_c/install.txt" ||
    fail "the transcript does not name the changed file: $(cat "$work/changed-file/drive_c/install.txt")"
rm -rf "$work/changed-file"

[ $failures = 0 ] && echo "the signed, stamped distribution vouches for its files under Wine"
exit $((failures > 0))
