#!/bin/bash
# timestamp_test.sh KESTROW-PACK KIT-FOLDER
#
# kestrow-pack --sign --timestamp URL: a time-stamp authority is started here
# on the loopback address (tsa_responder.py, answering with `openssl ts
# -reply` and a throwaway authority certificate), kestrow-pack signs the
# kit's two programs through it, and osslsigncode verifies each signature and
# its time stamp against the two throwaway certificates. An authority that
# fails makes the signing fail, with its address named, and leaves an
# earlier distribution as it was.
set -u
pack=$1
kit=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-tsa.XXXXXX")
responder=
cleanup() {
    [ -n "$responder" ] && kill "$responder" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The signer's certificate, and the authority's, which must be for time
# stamping alone.
printf 'throwaway-%s\n' "$RANDOM$RANDOM" >"$work/password.txt"
{
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
        -subj "/CN=Kestrow test signer" -addext extendedKeyUsage=codeSigning &&
        openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/cert.p12" \
            -passout "file:$work/password.txt" &&
        openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/tsa.key" -out "$work/tsa.pem" -days 2 \
            -subj "/CN=Kestrow test time-stamp authority" -addext "extendedKeyUsage=critical,timeStamping"
} 2>"$work/openssl.log" || { cat "$work/openssl.log"; echo "cannot make the throwaway certificates"; exit 1; }
echo 01 >"$work/serial"
cat >"$work/tsa.cnf" <<CONFIG
[ tsa ]
default_tsa = test_tsa
[ test_tsa ]
serial = $work/serial
crypto_device = builtin
signer_cert = $work/tsa.pem
certs = $work/tsa.pem
signer_key = $work/tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.57264.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
CONFIG

python3 "$here/tsa_responder.py" "$work/tsa.cnf" "$work/port" "$work/requests.log" &
responder=$!
for _ in $(seq 100); do
    [ -s "$work/port" ] && break
    sleep 0.05
done
[ -s "$work/port" ] || { echo "the time-stamp authority did not start"; exit 1; }
url="http://127.0.0.1:$(cat "$work/port")"

mkdir -p "$work/product"
echo "program" >"$work/product/editor.exe"
printf 'product: Stamped Editor\nfolder: Stamped Editor\ngroup: Stamped Editor\nversion: 1.0\neditor.exe = Stamped Editor\n' \
    >"$work/product.txt"

sign() {  # sign OUTPUT URL
    "$pack" --sign "$work/cert.p12" --password-file "$work/password.txt" --timestamp "$2" \
        --setup "$kit/setup.exe" --uninstaller "$kit/uninst.exe" \
        "$work/product.txt" "$work/product" "$1" >"$work/stdout" 2>"$work/stderr"
}

before=$(date -u +%s)
sign "$work/dist" "$url/" || fail "kestrow-pack --timestamp ended with $?: $(cat "$work/stderr")"
[ "$(grep -c '^/ application/timestamp-query' "$work/requests.log" 2>/dev/null)" = 2 ] ||
    fail "the authority was not asked once per program: $(cat "$work/requests.log" 2>/dev/null)"
for program in setup.exe uninst-Stamped-Editor.exe; do
    osslsigncode verify -CAfile "$work/cert.pem" -TSA-CAfile "$work/tsa.pem" -in "$work/dist/$program" \
        >"$work/verify.log" 2>&1 || fail "$program: the signature or its time stamp does not verify: $(tail -5 "$work/verify.log")"
    grep -q "Signature verification: ok" "$work/verify.log" || fail "$program: verification not reported ok"
    grep -q "^Timestamp Server Signature verification: ok" "$work/verify.log" ||
        fail "$program: the time stamp is not verified: $(cat "$work/verify.log")"
    grep -q "Issuer: /CN=Kestrow test time-stamp authority" "$work/verify.log" ||
        fail "$program: the time stamp is not the local authority's: $(cat "$work/verify.log")"
    # The time stamp is the authority's time of this run.
    stamped=$(sed -n 's/^[[:space:]]*Timestamp time: //p' "$work/verify.log" | head -n 1)
    [ -n "$stamped" ] || fail "$program: no time stamp time in: $(cat "$work/verify.log")"
    if [ -n "$stamped" ]; then
        seconds=$(date -u -d "$stamped" +%s 2>/dev/null || echo 0)
        [ "$seconds" -ge $((before - 2)) ] && [ "$seconds" -le $(($(date -u +%s) + 2)) ] ||
            fail "$program: time stamp $stamped is not the time of this run"
    fi
done

# Without a trusted authority certificate the time stamp does not verify:
# proof that the verification above looked at it.
osslsigncode verify -CAfile "$work/cert.pem" -TSA-CAfile "$work/cert.pem" -in "$work/dist/setup.exe" \
    >"$work/verify.log" 2>&1
grep -q "^Timestamp Server Signature verification: ok" "$work/verify.log" &&
    fail "the time stamp verified against the wrong authority certificate"

# An authority that fails: the signing fails, names the authority, and the
# earlier distribution stays as it was.
cp -a "$work/dist" "$work/before"
sign "$work/dist" "$url/broken"
code=$?
[ $code = 2 ] || fail "a failing authority ended with $code, expected 2"
grep -q "time-stamp authority $url/broken" "$work/stderr" || fail "the failing authority is not named: $(cat "$work/stderr")"
diff -r "$work/before" "$work/dist" >/dev/null || fail "a failed time stamp changed the earlier distribution"
[ -e "$work/dist.partial" ] && fail "a failed time stamp left its work folder behind"

[ $failures = 0 ] && echo "signed and time-stamped both programs through a local authority"
exit $((failures > 0))
