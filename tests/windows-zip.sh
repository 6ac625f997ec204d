#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# Takes the Windows zip the build made, unpacks it into a fresh folder (DEST_DIR, where the
# end-to-end run takes the program from, and sees it load every DLL of the zip and no other but
# Windows' own), and fails unless it holds exactly the program, what the program loads, and the
# licences, read from the files: every DLL that a file of the zip imports is in the zip or is
# Windows' own (one that Wine provides), and every DLL of the zip is imported, or is a plugin
# that Qt loads by itself (the platform and the style).
# Usage: windows-zip.sh BUILD_DIR DEST_DIR OBJDUMP
set -uo pipefail
build=$1
dest=$2
objdump=$3

fail()
{
    echo "FAIL [zip]: $*" >&2
    exit 1
}
zip=$(ls "$build"/quillmark-2.0-win*.zip 2>/dev/null | head -n 1)
[ -n "$zip" ] || fail "the build made no quillmark-2.0-win*.zip"
name=$(basename "$zip" .zip)
rm -rf "$dest"
mkdir -p "$dest"
unzip -q "$zip" -d "$dest" || fail "the zip does not unpack"
[ -d "$dest/$name" ] || fail "the zip has no folder $name"
mv "$dest/$name"/* "$dest"/ && rmdir "$dest/$name"

case $name in
*-win32) libgcc=libgcc_s_dw2-1.dll wine_dlls=/usr/lib/i386-linux-gnu/wine/i386-windows ;;
*) libgcc=libgcc_s_seh-1.dll wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows ;;
esac
plugins="platforms/qwindows.dll styles/qwindowsvistastyle.dll"
dlls="Qt5Core.dll Qt5Gui.dll Qt5Widgets.dll libstdc++-6.dll $libgcc libwinpthread-1.dll libssp-0.dll"
licences="licenses/quillmark.txt licenses/LGPL-3.0.txt licenses/GPL-3.0.txt licenses/qt.txt
licenses/gcc-runtime.txt licenses/mingw-w64.txt"
expected=$(printf '%s\n' quillmark.exe $dlls $plugins $licences | sort)
found=$(cd "$dest" && find . -type f | sed 's|^\./||' | sort)
[ "$found" = "$expected" ] || fail "the zip holds
$found
instead of
$expected"
echo "$(basename "$zip"): $(stat -c %s "$zip") bytes, $(du -sb "$dest" | cut -f1) bytes unpacked"
for dll in $dlls $plugins; do
    ! "$objdump" -h "$dest/$dll" | grep -q '\.debug_' || fail "$dll is not stripped"
done

imports() { "$objdump" -p "$1" | awk '/DLL Name:/ {print $3}'; }
imported=$(for file in quillmark.exe $dlls $plugins; do imports "$dest/$file"; done | sort -u)
for dll in $imported; do
    [ -f "$dest/$dll" ] || [ -f "$wine_dlls/${dll,,}" ] ||
        fail "$dll is imported, but neither in the zip nor a DLL of Windows"
done
for dll in $dlls; do
    grep -qix "$dll" <<<"$imported" || fail "$dll is in the zip, but nothing imports it"
done
echo "imports from Windows: $(for dll in $imported; do [ -f "$dest/$dll" ] || echo "$dll"; done | tr '\n' ' ')"
