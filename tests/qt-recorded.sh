#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# The Qt for Windows a build used, packed again, is the very archive the project records for its
# key; unpacked from that archive into a cache of another name, its text files name where it now
# is, and packed again from there it is that archive still. A key with no sum recorded skips.
# Usage: qt-recorded.sh SOURCE_DIR QT_PREFIX i686|x86_64
set -uo pipefail
source=$1 qt=$2 arch=$3
fail()
{
    echo "FAIL [qt_recorded]: $*" >&2
    exit 1
}
name=${qt##*/}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# pack PREFIX DIR: the archive's line, as scripts/qt-windows.sha256sums has it.
pack() { "$source/scripts/qt-windows" --pack "$2" --prefix "$1" "$arch" 2>"$out/log" || fail "packing $1 failed: $(cat "$out/log")"; }

recorded=$(awk -v n="$name.tar.xz" '$2 == n' "$source/scripts/qt-windows.sha256sums")
[ -n "$recorded" ] || { echo "SKIP: no sum recorded for $name.tar.xz"; exit 77; }
echo "where: Qt for Windows that this build used, $qt"
packed=$(pack "$qt" "$out/used") || exit 1
echo "packed: $packed"
[ "$packed" = "$recorded" ] || fail "recorded: $recorded"

elsewhere=$out/another-cache/$name
QUILLMARK_QT_SEED=$out/used "$source/scripts/qt-windows" --prefix "$elsewhere" "$arch" 2>"$out/log" >/dev/null ||
    fail "unpacking it into $elsewhere failed: $(cat "$out/log")"
grep -q 'from the seed' "$out/log" || fail "not unpacked from the archive: $(cat "$out/log")"
# Every path to the Qt that its text files hold.
named=$(grep -rhoaI -- "/[^[:space:]\"'=;:]*/$name" "$elsewhere" | sort -u)
[ -n "$named" ] || fail "no text file in $elsewhere names its folder"
[ "$named" = "$elsewhere" ] || fail "unpacked into $elsewhere, its text files name: $named"
again=$(pack "$elsewhere" "$out/again") || exit 1
echo "packed from another cache: $again"
[ "$again" = "$recorded" ] || fail "recorded: $recorded"
