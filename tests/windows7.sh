#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# Whether Windows 7 SP1 still starts every PE file (exe and DLL) of the given zips or files, read
# from the files themselves: Wine exports everything, so running them there proves nothing of it.
# Fails on a header that asks for a Windows above 6.1, on an import from a DLL that Windows 7 lacks,
# and on an imported function that it lacks: those that the compiler's Windows headers declare
# only for a later Windows, and the well-known ones that they declare for any.
# Usage: windows7.sh OBJDUMP COMPILER ZIP_OR_PE...     (COMPILER: the mingw-w64 gcc or g++)
set -uo pipefail
objdump=$1
compiler=$2
shift 2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Said at the end, sorted, so that they come in one order whatever the order of the tables.
faults=()
fault() { faults+=("$*"); }

# Declared by the headers only from Windows 8 on: what a program sees at _WIN32_WINNT 0x0A00
# (Windows 10) and not at 0x0601 (7), read from GCC's list of every prototype it met.
headers="windows.h shellapi.h shlobj.h shellscalingapi.h uxtheme.h dwmapi.h winsock2.h ws2tcpip.h
commctrl.h imm.h mmsystem.h userenv.h psapi.h shlwapi.h winternl.h"
for header in $headers; do echo "#include <$header>"; done >"$work/all.c"
for version in 0x0601 0x0A00; do
    "$compiler" -x c -fsyntax-only -w -D_WIN32_WINNT=$version -DWINVER=$version \
        -DNTDDI_VERSION=${version}0000 -aux-info "$work/$version.aux" "$work/all.c" ||
        { echo "FAIL [windows7]: $compiler cannot read the Windows headers" >&2; exit 1; }
    sed -n 's/^\/\*[^*]*\*\/ *\(extern \)\{0,1\}.*[^A-Za-z0-9_]\([A-Za-z_][A-Za-z0-9_]*\) *(.*/\2/p' \
        "$work/$version.aux" | sort -u >"$work/$version.functions"
done
comm -13 "$work/0x0601.functions" "$work/0x0A00.functions" >"$work/lacking"
from_headers=$(wc -l <"$work/lacking")
# Declared for any Windows by these headers (or not at all), though Windows 7 lacks them.
cat >>"$work/lacking" <<'EOF'
GetSystemTimePreciseAsFileTime
WaitOnAddress
WakeByAddressSingle
WakeByAddressAll
CopyFile2
GetOverlappedResultEx
MapViewOfFileFromApp
CreateFileMappingFromApp
VirtualAlloc2
SetThreadDescription
GetThreadDescription
GetCurrentPackageId
GetCurrentPackageFullName
GetCurrentPackageFamilyName
GetPackageFamilyName
GetTempPath2A
GetTempPath2W
EOF
sort -u -o "$work/lacking" "$work/lacking"
[ "$from_headers" -gt 50 ] && grep -qx GetDpiForWindow "$work/lacking" ||
    { echo "FAIL [windows7]: the headers gave $from_headers functions newer than Windows 7, not GetDpiForWindow among them" >&2; exit 1; }
# DLLs that came after Windows 7: the Universal CRT and its API sets (a Windows 7 update adds
# them, not SP1), the API sets of later Windows, and the like.
lacking_dlls='^(api-ms-win-.*|ext-ms-win-.*|ucrtbase|shcore|combase|dcomp|d3d12|windows[.]storage|pathcch|mfplat|wintypes)[.]dll$'

files=()
for arg in "$@"; do
    case $arg in
    *.zip)
        dest=$work/$(basename "$arg")
        unzip -q "$arg" -d "$dest" || { echo "FAIL [windows7]: $arg does not unpack" >&2; exit 1; }
        while IFS= read -r -d '' file; do files+=("$file"); done < <(find "$dest" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0 | sort -z)
        ;;
    *)
        mkdir -p "$work/given"
        cp "$arg" "$work/given/" || exit 1
        files+=("$work/given/$(basename "$arg")")
        ;;
    esac
done
[ ${#files[@]} -gt 0 ] || { echo "FAIL [windows7]: no exe or DLL to read" >&2; exit 1; }

# field NAME: the value of a field of the PE header that objdump -p printed.
field() { awk -v f="$1" '$1 == f {print $2; exit}' "$work/headers"; }
for file in "${files[@]}"; do
    name=${file#"$work"/}
    name=${name#given/}
    "$objdump" -p "$file" >"$work/headers" 2>/dev/null || { fault "$name: not a PE file"; continue; }
    for kind in OSystem Subsystem; do
        major=$(field "Major${kind}Version") minor=$(field "Minor${kind}Version")
        [ -n "$major" ] && [ -n "$minor" ] || { fault "$name: no ${kind,,} version in its header"; continue; }
        [ $((major * 100 + minor)) -le 601 ] ||
            fault "$name: its header asks for Windows $major.$minor (Major${kind}Version)"
    done
    # The import tables: a "DLL Name:" line, then a line a function, by name or by ordinal (#N).
    # binutils 2.40: its address, then its hint and name, or its ordinal and <none>; 2.44: its
    # address, <none>, its hint in hex and its name, or its address, ordinal, <none> <none>.
    awk '/^\tDLL Name:/ {dll = $3; print dll, "-"; next}
         /^[^ \t]/ {dll = ""}
         dll != "" && /^\t[0-9a-f]+\t +[0-9]+ +[^ ]/ {print dll, ($3 == "<none>" ? "#" $2 : $3); next}
         dll != "" && /^\t[0-9a-f]+  <none>  [0-9a-f]+  [^ ]/ {print dll, $4; next}
         dll != "" && /^\t[0-9a-f]+ +[0-9]+  <none> <none>$/ {print dll, "#" $2}' "$work/headers" >"$work/imports"
    # A reader that reads nothing would pass any program: every file here imports, and every DLL
    # it imports gives it something.
    unread=$(awk '$2 == "-" {if (d != "" && !n) print d; d = $1; n = 0; next} {n++}
        END {if (d == "") print "any DLL"; else if (!n) print d}' "$work/imports" | tr '\n' ' ')
    [ -z "$unread" ] || fault "$name: nothing read from the import tables for ${unread% } (objdump's wording?)"
    while read -r fault; do fault "$name: $fault"; done < <(awk -v dlls="$lacking_dlls" '
        FNR == NR {lacking[$1] = 1; next}
        $2 == "-" {if (tolower($1) ~ dlls) print "imports " $1; next}
        $2 in lacking {print "imports " $2 " from " $1}' "$work/lacking" "$work/imports")
    echo "$name: Windows $(field MajorOSystemVersion).$(field MinorOSystemVersion), subsystem $(field MajorSubsystemVersion).$(field MinorSubsystemVersion); $(grep -cv ' -$' "$work/imports") functions from $(grep -c ' -$' "$work/imports") DLLs"
done
echo "checked against $(wc -l <"$work/lacking") functions that Windows 7 lacks ($from_headers from the headers)"
[ ${#faults[@]} = 0 ] || {
    printf 'NOT FOR WINDOWS 7: %s\n' "${faults[@]}" | LC_ALL=C sort >&2
    echo "FAIL [windows7]: ${#faults[@]} imports or headers that Windows 7 SP1 cannot load" >&2
    exit 1
}
