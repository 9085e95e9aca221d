#!/bin/sh
# check-pe.sh ARCH EXE...
#
# The build check for the Windows programs: ARCH is i686 or x86_64, the
# processor the executables were built for. Each executable must
#   - be a PE file for ARCH (pei-i386 / PE32 / i386, or pei-x86-64 / PE32+),
#   - be a Windows GUI program (subsystem 2), so that no console opens,
#   - import Windows system DLLs only: the compiler's runtime DLLs are not on
#     a clean system, and a program that imports them does not even start,
#   - declare in its manifest the rights it runs with (requestedExecutionLevel,
#     uiAccess="false"): without one, Windows guesses from the file name
#     whether a 32-bit program is an installer. setup.exe asks for
#     highestAvailable (an administrator installs machine-wide, a standard
#     user per-user without a prompt), uninst.exe runs asInvoker (it starts
#     itself again elevated when it removes a machine-wide install); any
#     other program one of the three levels,
#   - carry the group icon MAINICON and the application manifest (resource
#     type 24, id 1) written for ARCH: Windows does not start a program whose
#     manifest names another processor architecture (side-by-side error),
#   - keep the security flags: ASLR (DYNAMIC_BASE, with the base relocations
#     that let the loader move the image; HIGH_ENTROPY_VA too for x86_64) and
#     DEP (NX_COMPAT),
#   - carry no link time stamp (TimeDateStamp 0), so that two builds of the
#     same source are identical,
#   - for i686, the deliverable: import no function, at start or on first call
#     (a delay-loaded DLL), that the oldest Windows the README claims does not
#     export. Each must be in tools/oldest-system-exports.txt ($EXPORTS_LIST
#     overrides it); a later system's function is looked up at run time.
# Prints one line per executable and every failed condition; exits 0 only
# when all of them hold, 1 otherwise, 2 on wrong usage.
#
# Uses the MinGW-w64 objdump of ARCH ($OBJDUMP overrides it), awk, od and wc.

set -u
# Words from objdump's output are split on white space unquoted below; they
# must never be taken as file name patterns.
set -f

exports_list=${EXPORTS_LIST:-$(dirname "$0")/oldest-system-exports.txt}

# Windows system DLLs a program may import, lower case.
SYSTEM_DLLS="kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll comctl32.dll comdlg32.dll shlwapi.dll msvcrt.dll version.dll"

Usage() {
    echo "usage: $0 i686|x86_64 EXE..." >&2
    exit 2
}

[ $# -ge 2 ] || Usage
arch=$1
shift
case $arch in
    i686)
        want_format=pei-i386 want_arch=i386 want_magic=010b want_kind=PE32
        want_manifest_arch=X86 other_arch=x86_64 want_high_entropy=no ;;
    x86_64)
        want_format=pei-x86-64 want_arch=i386:x86-64 want_magic=020b want_kind=PE32+
        want_manifest_arch=amd64 other_arch=i686 want_high_entropy=yes ;;
    *)
        Usage ;;
esac
objdump=${OBJDUMP:-$arch-w64-mingw32-objdump}
command -v "$objdump" >/dev/null 2>&1 || {
    echo "check-pe: $objdump not found (install binutils-mingw-w64)" >&2
    exit 2
}

failures=0
problems=

# Records a failed condition of the executable being checked; they are
# printed after its summary line.
Fail() {
    problems="$problems  FAIL $exe_name: $*
"
    failures=$((failures + 1))
}

# Prints the resource tree that objdump -p decodes, one leaf per line:
# type, name, language, RVA, size, tab-separated. Ids print as id:N
# (decimal), names as name:TEXT.
ResourceLeaves() {
    awk '
    function Value(text,   i, n) {
        text = tolower(text)
        sub(/^0x/, "", text)
        n = 0
        for (i = 1; i <= length(text); i++)
            n = n * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
        return n
    }
    /^The \.rsrc Resource Directory section:/ { inside = 1; next }
    !inside { next }
    /^$/ { exit }
    {
        line = $0
        if (!sub(/^[0-9a-f]+/, "", line))
            next
        match(line, /^ */)
        indent = RLENGTH
        body = substr(line, indent + 1)
        if (body ~ /^Entry: /) {
            if (body ~ /^Entry: ID: /) {
                key = body
                sub(/^Entry: ID: /, "", key)
                sub(/,.*/, "", key)
                key = "id:" Value(key)
            } else {
                key = body
                sub(/^Entry: name: \[[^]]*\]: /, "", key)
                sub(/, Value: [^,]*$/, "", key)
                key = "name:" key
            }
            # The tree is printed depth first, each level indented by two
            # more spaces than the one above.
            if (type_indent == "")
                type_indent = indent
            if (indent == type_indent) type = key
            else if (indent == type_indent + 2) name = key
            else if (indent == type_indent + 4) language = key
        } else if (body ~ /^Leaf: /) {
            rva = body
            sub(/^Leaf: Addr: /, "", rva)
            sub(/,.*/, "", rva)
            size = body
            sub(/^.*Size: /, "", size)
            sub(/,.*/, "", size)
            printf "%s\t%s\t%s\t%s\t%d\n", type, name, language, rva, Value(size)
        }
    }'
}

# ResourceBytes FILE IMAGE_BASE RVA SIZE: the resource data as hex byte pairs,
# one per line. Fails when objdump does not give back exactly SIZE bytes.
ResourceBytes() {
    start=$(($2 + $3))
    "$objdump" -s -j .rsrc --start-address="$start" --stop-address="$((start + $4))" "$1" |
    awk -v want="$4" '
    /^ [0-9a-f]+ / {
        # Address, then four groups of four bytes in hex, then the text.
        hex = substr($0, length($1) + 3, 35)
        gsub(/ /, "", hex)
        for (i = 1; i < length(hex); i += 2) {
            print substr(hex, i, 2)
            count++
        }
    }
    END { exit count == want ? 0 : 1 }'
}

# Hex byte pairs in, text out; bytes outside printable ASCII become spaces.
BytesAsText() {
    awk '
    BEGIN { for (i = 32; i < 127; i++) chr[sprintf("%02x", i)] = sprintf("%c", i) }
    { printf "%s", ($1 in chr) ? chr[$1] : " " }
    END { print "" }'
}

CheckImports() {
    if [ -z "$dlls" ]; then
        Fail "no imported DLLs found; objdump -p lists no import table"
        return
    fi
    for dll in $dlls; do
        lower=$(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]')
        case " $SYSTEM_DLLS " in
            *" $lower "*) continue ;;
        esac
        case $lower in
            libstdc++-*.dll|libgcc_s_*.dll|libwinpthread-*.dll)
                Fail "imports $dll, a MinGW runtime DLL that is not on a clean system; link with -static" ;;
            *)
                Fail "imports $dll, which is not one of the allowed system DLLs ($SYSTEM_DLLS)" ;;
        esac
    done
}

# Prints every function the executable imports, "dll function" a line, the
# DLL in lower case (an import by ordinal as #N): those of the import table,
# which objdump lists, then those of the delay-loaded DLLs. MinGW's linker
# leaves the delay-load directory of the header empty, so their descriptors
# are found in the image itself: 32 bytes each, attributes 1 (addresses
# relative to the image), the relative addresses of the DLL's name, module
# handle, address table and name table, then three zero words; the name
# table lists each function's hint and name.
ImportedFunctions() {
    {
        printf '%s\n' "$headers" | awk '
            /^[[:space:]]*DLL Name: / { dll = tolower($3); next }
            /^The Delay|^PE File Base Relocations|^There is an export/ { dll = "" }
            dll != "" && /^\t[0-9a-f]+\t +[0-9]+  [^ ]/ { print "static", dll, $3 }'
        "$objdump" -h "$exe" | awk -v base="$image_base" '
            function Hex(text,   i, n) {
                text = tolower(text)
                sub(/^0x/, "", text)
                n = 0
                for (i = 1; i <= length(text); i++) n = n * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
                return n
            }
            $1 ~ /^[0-9]+$/ && NF >= 7 { print "section", Hex($4) - Hex(base), Hex($3), Hex($6) }'
        od -An -v -tu1 "$exe" | awk '{ for (i = 1; i <= NF; i++) print "byte", $i }'
    } | awk '
        $1 == "static" { print $2, $3; next }
        $1 == "section" { rva[sections] = $2; size[sections] = $3; raw[sections++] = $4; next }
        $1 == "byte" { b[n++] = $2; next }
        function Offset(r,   s) {
            for (s = 0; s < sections; s++)
                if (r >= rva[s] && r < rva[s] + size[s]) return raw[s] + r - rva[s]
            return -1
        }
        function Dword(at) { return b[at] + b[at + 1] * 256 + b[at + 2] * 65536 + b[at + 3] * 16777216 }
        function Text(at,   text) {
            text = ""
            while (at < n && b[at] != 0 && length(text) < 256) {
                if (b[at] < 33 || b[at] > 126) return ""
                text = text sprintf("%c", b[at++])
            }
            return text
        }
        END {
            for (at = 0; at + 32 <= n; at += 4) {
                if (Dword(at) != 1 || Dword(at + 20) != 0 || Dword(at + 24) != 0 || Dword(at + 28) != 0) continue
                name = Offset(Dword(at + 4))
                names = Offset(Dword(at + 16))
                if (name < 0 || names < 0 || Offset(Dword(at + 8)) < 0 || Offset(Dword(at + 12)) < 0) continue
                dll = tolower(Text(name))
                if (dll !~ /\.dll$/) continue
                for (thunk = names; Dword(thunk) != 0; thunk += 4) {
                    entry = Dword(thunk)
                    if (entry >= 2147483648) print dll, "#" (entry - 2147483648)
                    else print dll, Text(Offset(entry) + 2)
                }
            }
        }' | sort -u
}

# Sets functions_checked and checks every imported function against the list
# of what the oldest claimed Windows exports (i686 only: the 64-bit build
# runs the tests).
CheckImportedFunctions() {
    functions_checked=
    [ "$arch" = i686 ] || return
    if [ ! -r "$exports_list" ]; then
        Fail "cannot read the list of the oldest system's exports: $exports_list"
        return
    fi
    imported=$(ImportedFunctions)
    if [ -z "$imported" ]; then
        Fail "no imported functions found"
        return
    fi
    missing=$(printf '%s\n' "$imported" | awk '
        NR == FNR { if ($0 !~ /^#/ && NF == 2) listed[tolower($1) " " $2] = 1; next }
        !(($1 " " $2) in listed) { print $1 "!" $2 }' "$exports_list" -)
    for item in $missing; do
        Fail "imports ${item#*!} from ${item%%!*}, which $(basename "$exports_list") does not list as exported by the oldest Windows the kit supports: look it up at run time (GetProcAddress) with a fallback"
    done
    functions_checked=", $(printf '%s\n' "$imported" | wc -l | tr -d ' ') functions checked against $(basename "$exports_list")"
}

# Sets icon_sizes, e.g. "16/32/48", from the group icon's directory and checks
# that every image it lists is present as an RT_ICON resource.
CheckIcon() {
    icon_sizes=none
    group=$(printf '%s\n' "$leaves" | awk -F '\t' '$1 == "id:14" && $2 == "name:MAINICON" { print $4, $5; exit }')
    if [ -z "$group" ]; then
        Fail "no group icon named MAINICON (resource type 14) in .rsrc"
        return
    fi
    set -- $group
    if ! icon_data=$(ResourceBytes "$exe" "$image_base" "$1" "$2"); then
        Fail "cannot read the MAINICON group icon data (RVA $1, $2 bytes)"
        return
    fi
    icon_ids=$(printf '%s\n' "$leaves" | awk -F '\t' '$1 == "id:3" { sub(/^id:/, "", $2); print $2 }')
    # GRPICONDIR: reserved, type 1, count; then 14-byte entries: width,
    # height, colours, reserved, planes, bit count, bytes, icon id.
    report=$(printf '%s\n' "$icon_data" $icon_ids | awk -v size="$2" '
        function Nibble(c) { return index("0123456789abcdef", c) - 1 }
        function Byte(i) { return Nibble(substr(b[i], 1, 1)) * 16 + Nibble(substr(b[i], 2, 1)) }
        NR <= size { b[NR - 1] = $1; next }
        { present[$1] = 1 }
        END {
            if (size < 6 || Byte(0) + Byte(1) * 256 != 0 || Byte(2) + Byte(3) * 256 != 1) {
                print "bad"; exit
            }
            count = Byte(4) + Byte(5) * 256
            if (count == 0 || size < 6 + 14 * count) { print "bad"; exit }
            sizes = ""
            for (i = 0; i < count; i++) {
                at = 6 + 14 * i
                width = Byte(at) == 0 ? 256 : Byte(at)
                id = Byte(at + 12) + Byte(at + 13) * 256
                if (!(id in present))
                    missing = missing " " id
                sizes = sizes (i ? "/" : "") width
            }
            print (missing == "" ? "ok " sizes : "missing" missing)
        }')
    case $report in
        "ok "*)
            icon_sizes=${report#ok } ;;
        missing*)
            Fail "MAINICON lists icon images that are not in .rsrc (RT_ICON ids:${report#missing})" ;;
        *)
            Fail "MAINICON's group icon data is not a valid icon directory" ;;
    esac
}

# Sets manifest_arch from the manifest (type 24, id 1): every
# processorArchitecture in it must be the one of ARCH.
CheckManifest() {
    manifest_arch=none
    manifest=$(printf '%s\n' "$leaves" | awk -F '\t' '$1 == "id:24" && $2 == "id:1" { print $4, $5; exit }')
    if [ -z "$manifest" ]; then
        Fail "no application manifest (resource type 24, id 1) in .rsrc"
        return
    fi
    set -- $manifest
    if ! text=$(ResourceBytes "$exe" "$image_base" "$1" "$2" | BytesAsText); then
        Fail "cannot read the manifest data (RVA $1, $2 bytes)"
        return
    fi
    found=$(printf '%s\n' "$text" |
        grep -o "processorArchitecture *= *[\"'][^\"']*[\"']" |
        sed "s/^[^\"']*[\"']//; s/[\"']\$//")
    if [ -z "$found" ]; then
        Fail "the manifest names no processorArchitecture"
        return
    fi
    found=$(printf '%s\n' $found | sort -u)
    manifest_arch=$(echo $found | tr ' ' '/')
    CheckExecutionLevel
    want_lower=$(echo "$want_manifest_arch" | tr '[:upper:]' '[:lower:]')
    for value in $found; do
        if [ "$(echo "$value" | tr '[:upper:]' '[:lower:]')" != "$want_lower" ]; then
            Fail "the manifest's processorArchitecture is \"$value\", expected \"$want_manifest_arch\" for $arch"
        fi
    done
}

# Appends the execution level to manifest_arch and checks it against the
# program's role (see the top of this file). Reads $text, the manifest.
CheckExecutionLevel() {
    element=$(printf '%s\n' "$text" | grep -o '<requestedExecutionLevel[^>]*>' | head -n 1)
    if [ -z "$element" ]; then
        Fail "the manifest declares no requestedExecutionLevel: Windows would guess from the file name whether to elevate"
        return
    fi
    level=$(printf '%s\n' "$element" | sed -n "s/.* level *= *[\"']\([^\"']*\)[\"'].*/\1/p")
    ui_access=$(printf '%s\n' "$element" | sed -n "s/.* uiAccess *= *[\"']\([^\"']*\)[\"'].*/\1/p")
    case $exe_name in
        setup.exe|setup-single.exe) want_level=highestAvailable ;;
        uninst.exe) want_level=asInvoker ;;
        *) want_level= ;;
    esac
    case $level in
        asInvoker|highestAvailable|requireAdministrator) ;;
        *) Fail "the manifest's requestedExecutionLevel has level \"$level\", not one of asInvoker, highestAvailable, requireAdministrator" ;;
    esac
    [ -z "$want_level" ] || [ "$level" = "$want_level" ] ||
        Fail "the manifest's requestedExecutionLevel is \"$level\", expected \"$want_level\" for $exe_name"
    [ "$ui_access" = false ] ||
        Fail "the manifest's requestedExecutionLevel has uiAccess \"$ui_access\", expected \"false\""
    manifest_arch="$manifest_arch $level"
}

# Sets security, e.g. "ASLR+DEP", from DllCharacteristics and checks that
# the image can be moved: a DYNAMIC_BASE image whose relocations were
# stripped is loaded at its fixed base or not at all.
CheckSecurity() {
    security=
    flags=$(printf '%s\n' "$headers" | awk '$1 == "DllCharacteristics" { print $2; exit }')
    if [ -z "$flags" ]; then
        Fail "no DllCharacteristics in the optional header"
        return
    fi
    flags=$((0x$flags))
    if [ $((flags & 0x40)) -ne 0 ]; then
        security=ASLR
        file_flags=$(printf '%s\n' "$headers" | awk '$1 == "Characteristics" { print $2; exit }')
        [ $((${file_flags:-0} & 0x1)) -eq 0 ] ||
            Fail "DYNAMIC_BASE is set but the relocations are stripped (IMAGE_FILE_RELOCS_STRIPPED): no ASLR"
        reloc_size=$(printf '%s\n' "$headers" | awk '$1 == "Entry" && $2 == 5 { print $4; exit }')
        [ -n "$reloc_size" ] && [ $((0x$reloc_size)) -ne 0 ] ||
            Fail "DYNAMIC_BASE is set but there is no base relocation directory: no ASLR"
    else
        Fail "DllCharacteristics 0x$(printf '%04x' "$flags") lacks DYNAMIC_BASE (0x40): no ASLR"
    fi
    if [ $((flags & 0x20)) -ne 0 ]; then
        security="$security+high-entropy"
    elif [ "$want_high_entropy" = yes ]; then
        Fail "DllCharacteristics 0x$(printf '%04x' "$flags") lacks HIGH_ENTROPY_VA (0x20) in a 64-bit program"
    fi
    if [ $((flags & 0x100)) -ne 0 ]; then
        security="${security:+$security+}DEP"
    else
        Fail "DllCharacteristics 0x$(printf '%04x' "$flags") lacks NX_COMPAT (0x100): no DEP"
    fi
    security=${security:-none}
}

# The COFF header's TimeDateStamp, read from the file (objdump prints it as a
# local date).
CheckTimeStamp() {
    pe_offset=$(od -An -tu4 --endian=little -j 60 -N 4 "$exe" | tr -d ' ')
    stamp=$(od -An -tu4 --endian=little -j $((pe_offset + 8)) -N 4 "$exe" | tr -d ' ')
    [ "$stamp" = 0 ] ||
        Fail "the PE header holds the link time $stamp ($(date -u -d "@$stamp" '+%Y-%m-%d %H:%M:%S UTC')); link with -Wl,--no-insert-timestamp"
}

CheckExecutable() {
    exe=$1
    exe_name=$(basename "$exe")
    icon_sizes=none
    manifest_arch=none
    security=none
    functions_checked=
    if [ ! -f "$exe" ]; then
        echo "$exe_name: missing"
        Fail "no such file: $exe"
        return
    fi
    file_bytes=$(wc -c < "$exe" | tr -d ' ')
    kib=$(awk -v n="$file_bytes" 'BEGIN { printf "%.1f", n / 1024 }')

    if ! file_header=$("$objdump" -f "$exe" 2>&1); then
        # Name the format when it is the other Windows build's executable.
        other=$("$other_arch-w64-mingw32-objdump" -f "$exe" 2>/dev/null |
            sed -n 's/.*file format //p')
        echo "$exe_name: unreadable as $want_format, $file_bytes bytes ($kib KiB)"
        Fail "not a $want_format executable${other:+ (it is $other)}: $(echo "$file_header" | tail -n 1)"
        return
    fi
    headers=$("$objdump" -p "$exe")
    format=$(printf '%s\n' "$file_header" | sed -n 's/.*file format //p' | head -n 1)
    machine=$(printf '%s\n' "$file_header" | sed -n 's/^architecture: \([^,]*\),.*/\1/p')
    magic=$(printf '%s\n' "$headers" | awk '$1 == "Magic" { print $2; exit }')
    magic_name=$(printf '%s\n' "$headers" | sed -n 's/^Magic[[:space:]]*[0-9a-f]*[[:space:]]*(\(.*\))$/\1/p')
    subsystem=$(printf '%s\n' "$headers" | awk '$1 == "Subsystem" { print $2; exit }')
    subsystem_name=$(printf '%s\n' "$headers" | sed -n 's/^Subsystem[[:space:]]*[0-9a-f]*[[:space:]]*(\(.*\))$/\1/p')
    image_base=0x$(printf '%s\n' "$headers" | awk '$1 == "ImageBase" { print $2; exit }')
    dlls=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p')
    leaves=$(printf '%s\n' "$headers" | ResourceLeaves)

    [ "$format" = "$want_format" ] ||
        Fail "file format is ${format:-unknown}, expected $want_format"
    [ "$machine" = "$want_arch" ] ||
        Fail "machine is ${machine:-unknown}, expected $want_arch"
    [ "$magic" = "$want_magic" ] ||
        Fail "optional header magic is ${magic:-missing}, expected $want_magic ($want_kind)"
    case $subsystem in
        00000002) ;;
        "") Fail "no subsystem in the optional header" ;;
        *) Fail "subsystem is $((0x$subsystem)) ($subsystem_name), expected 2 (Windows GUI)" ;;
    esac
    CheckImports
    CheckImportedFunctions
    CheckSecurity
    CheckTimeStamp
    if [ "$image_base" = 0x ]; then
        Fail "no ImageBase in the optional header"
    elif [ -z "$leaves" ]; then
        Fail "no resources: .rsrc is missing or empty (is program.rc linked in?)"
    else
        CheckIcon
        CheckManifest
    fi

    echo "$exe_name: $format ${magic_name:-?} $machine, subsystem ${subsystem:+$((0x$subsystem))} (${subsystem_name:-?})," \
        "imports $(echo $dlls), icon $icon_sizes, manifest $manifest_arch, $security," \
        "$file_bytes bytes ($kib KiB)$functions_checked"
}

for exe in "$@"; do
    problems=
    CheckExecutable "$exe"
    printf '%s' "$problems"
done

if [ "$failures" -ne 0 ]; then
    echo "check-pe: $failures problem(s) in the $arch executables"
    exit 1
fi
echo "check-pe: all $# $arch executables pass"
