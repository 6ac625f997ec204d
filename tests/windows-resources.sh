#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# Reads the Windows program's resources back from the exe: the icon Qt gives its windows
# (IDI_ICON1) at every size Windows asks for, each VERSIONINFO string, and the manifest that runs
# it as the invoking user on the Windows versions it names.
# Usage: windows-resources.sh PROGRAM.exe VERSION (major.minor)
set -uo pipefail
exe=$1
version=$2.0.0
fail()
{
    echo "FAIL [resources]: $*" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Group icon 14, version 16, manifest 24.
wrestool -x --type=14 --name=IDI_ICON1 -o "$work/icon.ico" "$exe" 2>/dev/null && [ -s "$work/icon.ico" ] ||
    fail "no icon IDI_ICON1 in $exe; it has: $(wrestool -l "$exe" 2>&1)"
sizes=$(icotool -l "$work/icon.ico" | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p' | sort -n | tr '\n' ' ')
[ "$sizes" = "16x16 24x24 32x32 48x48 64x64 256x256 " ] || fail "the icon has the sizes $sizes"
# Drawn, not blank: the largest shows the red letter.
icotool -x -w 256 -o "$work/256.png" "$work/icon.ico" || fail "the 256 x 256 icon does not unpack"
[ "$(convert "$work/256.png" -format %c histogram:info:- | awk '/#D0021B/ {n += $1} END {print n + 0}')" -gt 1000 ] ||
    fail "the 256 x 256 icon does not show the red letter"

wrestool -x --raw --type=16 -o "$work/version.res" "$exe" 2>/dev/null && [ -s "$work/version.res" ] ||
    fail "no VERSIONINFO in $exe"
# The strings are UTF-16 in the block, each name followed by its value; the binary lengths and
# types before a name come out as stray characters in front of it.
strings=$(iconv -f UTF-16LE -t UTF-8 "$work/version.res" 2>/dev/null | tr '\0' '\n' | sed '/^$/d')
expect()
{
    local value
    value=$(awk -v k="$1" 'found {print; exit}
        length($0) >= length(k) && substr($0, length($0) - length(k) + 1) == k {found = 1}' <<<"$strings")
    [ "$value" = "$2" ] || fail "VERSIONINFO $1 is '$value', not '$2'"
}
expect CompanyName "Quillmark developers"
expect FileDescription Quillmark
expect FileVersion "$version"
expect InternalName quillmark
expect LegalCopyright "Copyright (C) 2026 Quillmark developers. MIT License."
expect OriginalFilename quillmark.exe
expect ProductName Quillmark
expect ProductVersion "$version"
# The numeric version Explorer shows: VS_FIXEDFILEINFO after its signature 0xFEEF04BD.
fixed=$(od -An -tx1 -v "$work/version.res" | tr -d ' \n' | grep -o 'bd04effe.\{40\}')
IFS=. read -r major minor patch tweak <<<"$version"
printf -v want 'bd04effe00000100%04x%04x%04x%04x%04x%04x%04x%04x' "$minor" "$major" "$tweak" "$patch" \
    "$minor" "$major" "$tweak" "$patch"
want=$(sed 's/\(..\)\(..\)/\2\1/g' <<<"${want:16}")
[ "${fixed:16:32}" = "$want" ] || fail "the numeric file and product versions are not $version: ${fixed:16:32}"

wrestool -x --raw --type=24 -o "$work/manifest.xml" "$exe" 2>/dev/null && [ -s "$work/manifest.xml" ] ||
    fail "no manifest in $exe"
grep -q 'requestedExecutionLevel level="asInvoker"' "$work/manifest.xml" || fail "the manifest does not ask for asInvoker"
# Windows 7, 8, 8.1 and 10 (and 11), and no other: Qt 5.15 runs on none before 7.
supported=$(grep -o 'supportedOS Id="{[^}]*}"' "$work/manifest.xml" | cut -d'{' -f2 | tr -d '}"' | sort)
[ "$supported" = "$(printf '%s\n' 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
    1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a | sort)" ] ||
    fail "the manifest names not Windows 7 to 11 but: $(echo $supported)"
xmllint --noout "$work/manifest.xml" 2>/dev/null || ! command -v xmllint >/dev/null ||
    fail "the manifest is not well-formed XML"
echo "icon: $sizes; version $version, Quillmark developers; manifest: asInvoker, Windows 7 to 11"
