#!/bin/bash
# kit_install_test.sh BUILD-DIR
#
# The packager's kit outside the build tree: installed with `cmake --install`
# under a prefix, and as the Debian package that `cpack -G DEB` makes. Each
# time kestrow-pack is started from another folder and packs the installed
# sample product with the programs it finds relative to its own place; moved
# elsewhere it still does, and without its programs it says where it looked.
# lintian accepts the Debian package without an error.
set -u
build=$(cd "$1" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrow-kit.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The shipped program is the built one: byte for byte, or, for setup.exe,
# the built bytes followed by the stamp the tool adds.
ships() {
    local built=$1 shipped=$2
    cmp -s "$built" "$shipped" || cmp -s -n "$(stat -c %s "$built")" "$built" "$shipped"
}

# packs_sample NAME ROOT: ROOT/bin/kestrow-pack packs ROOT's sample, started
# from an unrelated folder, with the i686 programs of the build, and
# ROOT/bin/logcheck loads the result.
packs_sample() {
    local name=$1 root=$2 out="$work/$1-distribution"
    (cd / && "$root/bin/kestrow-pack" "$root/share/kestrow/sample/product.txt" "$root/share/kestrow/sample" "$out") \
        >"$work/out" 2>&1 || { fail "$name: kestrow-pack failed: $(cat "$work/out")"; return; }
    for program in setup.exe uninst-Kestrow-Sample.exe; do
        local built=$program
        [ "$program" = setup.exe ] || built=uninst.exe
        ships "$build/i686/bin/$built" "$out/$program" || fail "$name: $program is not the i686 $built"
    done
    [ -f "$out/hello.exe" ] || fail "$name: the sample's hello.exe is missing"
    (cd / && "$root/bin/logcheck" "$out") >"$work/out" 2>&1 || fail "$name: logcheck refused it: $(cat "$work/out")"
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
    cat "$work/install.log"
    fail "cmake --install failed"
    exit 1
}
for file in bin/kestrow-pack bin/logcheck share/kestrow/i686/setup.exe share/kestrow/i686/uninst.exe \
    share/kestrow/i686/kestrow-pack.exe share/kestrow/i686/logcheck.exe share/kestrow/sample/product.txt \
    share/kestrow/sample/hello.exe share/kestrow/sample/leia-me.txt share/doc/kestrow-kit/README.md \
    share/doc/kestrow-kit/copyright share/doc/kestrow-kit/changelog.gz share/man/man1/kestrow-pack.1.gz \
    share/man/man1/logcheck.1.gz; do
    [ -f "$prefix/$file" ] || fail "install: $file is missing"
done
packs_sample installed "$prefix"

# Inside the build tree the tool still finds the i686 build beside it.
(cd / && "$build/tools/pack/kestrow-pack" "$prefix/share/kestrow/sample/product.txt" "$prefix/share/kestrow/sample" \
    "$work/tree-distribution") >"$work/out" 2>&1 || fail "build tree: kestrow-pack failed: $(cat "$work/out")"
ships "$build/i686/bin/setup.exe" "$work/tree-distribution/setup.exe" || fail "build tree: setup.exe is not the i686 one"

# The whole prefix moved to a folder with a blank in its name.
mv "$prefix" "$work/moved prefix"
packs_sample moved "$work/moved prefix"

# Without its programs the tool names every folder it looked in.
mv "$work/moved prefix/share/kestrow/i686" "$work/elsewhere"
(cd / && "$work/moved prefix/bin/kestrow-pack" "$work/moved prefix/share/kestrow/sample/product.txt" \
    "$work/moved prefix/share/kestrow/sample" "$work/none") >"$work/out" 2>&1
code=$?
[ $code = 2 ] || fail "without its programs: exit code $code, expected 2"
grep -q "cannot find the kit's setup.exe: looked in $work/moved prefix/share/kestrow/i686 and $work/i686/bin; give it with --setup FILE" \
    "$work/out" || fail "without its programs: $(cat "$work/out")"
[ -e "$work/none" ] && fail "without its programs: the output folder was written"

# The Debian package: its files, and the tool unpacked from it.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb") >"$work/cpack.log" 2>&1 ||
    fail "cpack -G DEB failed: $(tail -5 "$work/cpack.log")"
deb=$(ls "$work"/deb/*.deb 2>/dev/null | head -n 1)
if [ -z "$deb" ]; then
    fail "cpack made no .deb"
else
    dpkg-deb -c "$deb" | awk '{ print $NF }' | sed 's|^\./||' | grep -v '/$' | LC_ALL=C sort >"$work/contents"
    cat >"$work/expected" <<'LIST'
usr/bin/kestrow-pack
usr/bin/logcheck
usr/share/doc/kestrow-kit/README.md
usr/share/doc/kestrow-kit/changelog.gz
usr/share/doc/kestrow-kit/copyright
usr/share/kestrow/i686/kestrow-pack.exe
usr/share/kestrow/i686/logcheck.exe
usr/share/kestrow/i686/setup-single.exe
usr/share/kestrow/i686/setup.exe
usr/share/kestrow/i686/uninst.exe
usr/share/kestrow/sample/hello.exe
usr/share/kestrow/sample/leia-me.txt
usr/share/kestrow/sample/product.txt
usr/share/man/man1/kestrow-pack.1.gz
usr/share/man/man1/logcheck.1.gz
LIST
    diff "$work/expected" "$work/contents" >"$work/diff" || fail "the package's files differ: $(cat "$work/diff")"
    [ "$(dpkg-deb -f "$deb" Package)" = kestrow-kit ] || fail "package name $(dpkg-deb -f "$deb" Package)"
    dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "the package depends on nothing"
    dpkg-deb -x "$deb" "$work/unpacked"
    # The version is the kit's, and the changelog's first entry is for it.
    version=$(dpkg-deb -f "$deb" Version)
    [ "$("$work/unpacked/usr/bin/kestrow-pack" --version | cut -d' ' -f2 | tr -d ,)" = "$version" ] ||
        fail "the package's version $version is not the kit's: $("$work/unpacked/usr/bin/kestrow-pack" --version)"
    zcat "$work/unpacked/usr/share/doc/kestrow-kit/changelog.gz" | head -n 1 | grep -q "^kestrow-kit ($version) " ||
        fail "the changelog does not start with version $version"
    for tool in kestrow-pack logcheck; do
        readelf -S "$work/unpacked/usr/bin/$tool" | grep -q '\.symtab' && fail "$tool is not stripped"
    done
    packs_sample package "$work/unpacked/usr"
    # Debian's own check of the package: no error (warnings are printed).
    if ! command -v lintian >/dev/null; then
        fail "lintian is not installed (tools/install-deps.sh)"
    else
        lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
            fail "lintian finds errors: $(grep '^E:' "$work/lintian.log" | head -10; tail -3 "$work/lintian.log")"
        sed 's/^/lintian: /' "$work/lintian.log"
    fi
fi

[ $failures = 0 ] && echo "the installed kit and its Debian package pack the sample"
exit $((failures > 0))
