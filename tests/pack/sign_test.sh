#!/bin/bash
# sign_test.sh KESTROW-PACK KIT-FOLDER
#
# Signing a distribution: a throwaway self-signed code-signing certificate is
# made here with openssl (no key is kept anywhere), kestrow-pack signs the
# kit's setup.exe and uninst.exe from KIT-FOLDER with it, and osslsigncode
# verifies both signatures against that certificate. The password must reach
# osslsigncode through a file, never through a command line that every user
# can read in the process list, and never appear in any output. With
# SOURCE_DATE_EPOCH set, signing the same inputs twice gives the same bytes.
# setup.exe is stamped (common/stamp.h) before it is signed: its signature
# covers the stamp, so changing one byte of the stamp breaks it. A
# single-file setup.exe (--single-file) is signed over its payload and its
# stamp: it verifies, and one flipped byte of its payload breaks it.
set -u
pack=$1
kit=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-sign.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

password="throwaway-$RANDOM-$RANDOM"
printf '%s\n' "$password" >"$work/password.txt"
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
    -subj "/CN=Kestrow test signer" -addext extendedKeyUsage=codeSigning 2>"$work/openssl.log" &&
    openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/cert.p12" \
        -passout "file:$work/password.txt" 2>>"$work/openssl.log" ||
    { cat "$work/openssl.log"; echo "cannot make the throwaway certificate"; exit 1; }
rm "$work/key.pem"

# A stand-in osslsigncode first on the PATH records the arguments it is given.
real=$(command -v osslsigncode) || { echo "osslsigncode is not installed (tools/install-deps.sh)"; exit 1; }
mkdir "$work/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >>"%s"\nexec "%s" "$@"\n' "$work/arguments.log" "$real" >"$work/bin/osslsigncode"
chmod +x "$work/bin/osslsigncode"

mkdir -p "$work/product"
echo "program" >"$work/product/editor.exe"
printf 'product: Signed Editor\nfolder: Signed Editor\ngroup: Signed Editor\nversion: 4.2\npublisher: Signer Lda.\neditor.exe = Signed Editor\n' \
    >"$work/product.txt"

sign() {  # sign OUTPUT PASSWORD-FILE
    PATH="$work/bin:$PATH" SOURCE_DATE_EPOCH=1700000000 "$pack" --sign "$work/cert.p12" --password-file "$2" \
        --setup "$kit/setup.exe" --uninstaller "$kit/uninst.exe" \
        "$work/product.txt" "$work/product" "$1" >"$work/stdout" 2>"$work/stderr"
}

sign "$work/first" "$work/password.txt" || fail "kestrow-pack --sign ended with $?: $(cat "$work/stderr")"
grep -q "Signed setup.exe and \"uninst-Signed-Editor.exe\"" "$work/stdout" || fail "no report of the signing: $(cat "$work/stdout")"
for program in setup.exe uninst-Signed-Editor.exe; do
    osslsigncode verify -CAfile "$work/cert.pem" -in "$work/first/$program" >"$work/verify.log" 2>&1 ||
        fail "$program: the signature does not verify: $(tail -5 "$work/verify.log")"
    grep -q "Signature verification: ok" "$work/verify.log" || fail "$program: verification not reported ok"
    cmp -s "$kit/${program/uninst-Signed-Editor/uninst}" "$work/first/$program" && fail "$program: not signed"
done
[ -e "$work/first/setup.exe.signed" ] && fail "the signed copy was left behind"

# The stamp lies right before the certificate table (the PE security
# directory gives where that starts) and ends with its magic; its version
# text is "4.2" after its length. Gives that text's offset, or 0.
version_at=$(python3 - "$work/first/setup.exe" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
optional = pe + 24
directories = optional + (96 if struct.unpack_from("<H", data, optional)[0] == 0x10B else 112)
offset, size = struct.unpack_from("<II", data, directories + 4 * 8)
block = struct.unpack_from("<I", data, offset - 16)[0] if offset >= 16 else 0
ok = offset and data[offset - 8:offset] == b"KSTWSTMP" and data[offset - block:offset - block + 5] == b"\x03\x004.2"
print(offset - block + 2 if ok else 0)
PY
)
if [ "${version_at:-0}" = 0 ]; then
    fail "setup.exe carries no stamp with its version right before its certificate table"
else
    # One byte of the stamp's version text changed: the signature no longer verifies.
    cp "$work/first/setup.exe" "$work/tampered.exe"
    printf '5' | dd of="$work/tampered.exe" bs=1 seek="$version_at" conv=notrunc status=none
    cmp -s "$work/first/setup.exe" "$work/tampered.exe" && fail "the stamp was not changed for the check"
    osslsigncode verify -CAfile "$work/cert.pem" -in "$work/tampered.exe" >"$work/verify.log" 2>&1 &&
        fail "a changed stamp still verifies: $(tail -3 "$work/verify.log")"
fi

grep -q -e "-readpass" "$work/arguments.log" || fail "osslsigncode did not get the password file"
grep -q -F "$password" "$work/arguments.log" && fail "the password was on osslsigncode's command line"
grep -q -F "$password" "$work/stdout" "$work/stderr" && fail "the password was printed"

sign "$work/second" "$work/password.txt" || fail "second signing ended with $?"
diff -r "$work/first" "$work/second" >/dev/null || fail "the same inputs signed to different bytes"

printf 'wrong\n' >"$work/wrong.txt"
sign "$work/first" "$work/wrong.txt"
code=$?
[ $code = 2 ] || fail "a wrong password ended with $code, expected 2"
grep -q "could not sign" "$work/stderr" || fail "a wrong password is not reported: $(cat "$work/stderr")"
diff -r "$work/first" "$work/second" >/dev/null || fail "a failed signing changed the earlier distribution"
[ -e "$work/first.partial" ] && fail "a failed signing left its work folder behind"

# The single-file setup.exe, in both settings: the signature covers the
# payload (it lies before the certificate table, which the stamp's payload
# size and the payload's own trailer place), so a byte flipped in the
# middle of the payload breaks it.
for setting in fast max; do
    sign_single() {
        PATH="$work/bin:$PATH" SOURCE_DATE_EPOCH=1700000000 "$pack" --single-file --compress "$setting" \
            --sign "$work/cert.p12" --password-file "$work/password.txt" \
            --setup "$kit/setup-single.exe" --uninstaller "$kit/uninst.exe" \
            "$work/product.txt" "$work/product" "$work/single-$setting" >"$work/stdout" 2>"$work/stderr"
    }
    sign_single || { fail "--single-file --compress $setting --sign ended with $?: $(cat "$work/stderr")"; continue; }
    [ "$(ls "$work/single-$setting")" = setup.exe ] || fail "$setting: wrote $(ls "$work/single-$setting")"
    osslsigncode verify -CAfile "$work/cert.pem" -in "$work/single-$setting/setup.exe" >"$work/verify.log" 2>&1 ||
        fail "$setting: the single file's signature does not verify: $(tail -5 "$work/verify.log")"
    # The payload's middle: from the certificate table's start back past the
    # stamp (its size in its trailer) to the payload's trailer, which gives
    # the payload's size.
    middle=$(python3 - "$work/single-$setting/setup.exe" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
optional = pe + 24
directories = optional + (96 if struct.unpack_from("<H", data, optional)[0] == 0x10B else 112)
offset, size = struct.unpack_from("<II", data, directories + 4 * 8)
if not offset or data[offset - 8:offset] != b"KSTWSTMP":
    print(0)
    sys.exit()
stamp_size, version = struct.unpack_from("<II", data, offset - 16)
end = offset - stamp_size
ok = version == 2 and data[end - 8:end] == b"KSTWPAYL"
payload = struct.unpack_from("<Q", data, end - 24)[0] if ok else 0
print(end - payload + payload // 2 if ok else 0)
PY
)
    if [ "${middle:-0}" = 0 ]; then
        fail "$setting: no version-2 stamp and payload right before the certificate table"
        continue
    fi
    cp "$work/single-$setting/setup.exe" "$work/flipped.exe"
    python3 -c 'import sys; f = open(sys.argv[1], "r+b"); f.seek(int(sys.argv[2])); b = f.read(1); f.seek(int(sys.argv[2])); f.write(bytes([b[0] ^ 1]))' \
        "$work/flipped.exe" "$middle"
    cmp -s "$work/single-$setting/setup.exe" "$work/flipped.exe" && fail "$setting: the payload was not changed"
    osslsigncode verify -CAfile "$work/cert.pem" -in "$work/flipped.exe" >"$work/verify.log" 2>&1 &&
        fail "$setting: a flipped payload byte still verifies: $(tail -3 "$work/verify.log")"
done

[ $failures = 0 ] && echo "signed and verified both programs"
exit $((failures > 0))
