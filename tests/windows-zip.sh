#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# Takes the Windows zip the build made, unpacks it into a fresh folder (DEST_DIR, where the
# end-to-end cases take the program from), and fails unless it holds exactly the program, what
# the program loads, and the licences:
# - read from the files: every DLL that a file of the zip imports is in the zip or is Windows'
#   own (one that Wine provides), and every DLL of the zip is imported, or is a plugin that Qt
#   loads by itself (the platform and the style);
# - seen running, where this machine can run the program's architecture: started from the
#   fresh folder under Wine, it loads every DLL of the zip, and no other DLL but Windows' own.
# Usage: windows-zip.sh BUILD_DIR DEST_DIR OBJDUMP
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/display.sh"
. "$here/../scripts/wine.sh"
build=$1
dest=$2
objdump=$3

fail()
{
    echo "FAIL [zip]: $*" >&2
    exit 1
}
trap stop_session EXIT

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

# Running needs Wine for the architecture, which needs the machine to run its code.
if ! wine_can_run "$dest/quillmark.exe"; then
    echo "not run: Wine cannot run $(file -b "$dest/quillmark.exe" | cut -d, -f1) here"
    exit 0
fi
start_session || fail "the desktop session did not start"
trap 'stop_session; wineserver -k 2>/dev/null' EXIT
# Also where a Wine command ran out of time (wine_bounded): status 1, and the clean-up.
trap 'exit 1' INT TERM
keep_wine_session || fail "Wine did not start"
wine=$(wine_for "$dest/quillmark.exe")
wine_where "$dest/quillmark.exe"
say_where

# run_from FOLDER LOG [VARIABLE=VALUE...]: starts FOLDER/quillmark.exe from the C: drive, where
# nothing of the build's own Qt is reachable, as on a user's machine, with Wine's list of the DLLs
# it loads in LOG; leaves a picture of its window in LOG.png; closes it by Esc.
run_from()
{
    local folder=$1 log=$2
    shift 2
    [ $# = 0 ] || local -x "$@"
    local -x WINEDEBUG=+loaddll
    cd "$WINEPREFIX/drive_c" || fail "no C: drive"
    APP_TIMEOUT=$((120 * SLOW)) wine_start "$wine" "$folder/quillmark.exe" ||
        fail "started from $folder, the program shows no window: $(grep -v loaddll "$APP_ERR" | head -c 2000)"
    cd - >/dev/null
    until_painted $((60 * SLOW)) && settled_picture "$log.png" $((60 * SLOW)) 440x320+0+0 ||
        fail "started from $folder, the program's window did not settle in $((60 * SLOW)) s"
    key Escape
    wait_app_exit $((60 * SLOW)) || fail "started from $folder, the program did not end on Esc"
    [ "$APP_STATUS" = 0 ] || fail "started from $folder, the program ended with status $APP_STATUS"
    cp "$APP_ERR" "$log"
}

# loaded_dlls LOG: the native DLLs Wine loaded, as C:/.../X.dll, one a line.
loaded_dlls()
{
    # Lines like: trace:loaddll:build_module Loaded L"Z:\...\Qt5Core.dll" at 6A140000: native
    grep -o 'Loaded L"[^"]*" at [0-9A-Fa-f]*: native' "$1" | sed 's/^Loaded L"//; s/" at .*//' |
        tr -s '\\' / | grep -iv '/quillmark\.exe$' | sort -u
}

log=$XDG_RUNTIME_DIR/loaddll.log
run_from "$dest" "$log"
loaded=$(loaded_dlls "$log")
echo "native DLLs loaded:"
echo "$loaded"
folder=$(wine_bounded 20 winepath "$wine" winepath -w "$dest" | tr -s '\\' /)
[ -n "$folder" ] || fail "winepath gives no Windows path for $dest"
outside=$(grep -Fiv "$folder/" <<<"$loaded")
[ -z "$outside" ] || fail "the program loads DLLs from outside its folder: $outside"
loaded_here=$(sed "s|^.*$folder/||I" <<<"$loaded" | sort -f)
shipped=$(printf '%s\n' $dlls $plugins | sort -f)
[ "${loaded_here,,}" = "${shipped,,}" ] || fail "the program loads
$loaded_here
from its folder, while the zip ships
$shipped"
echo "the zip holds what the program loads, and its licences"

# Unzipped where a Chinese user might put it, on a Chinese Windows (code page 936): a folder
# with Chinese and a space in its name. It must load its own plugins from there (without the
# platform plugin there is no window) and draw its labels as in any other folder.
chinese="$WINEPREFIX/drive_c/用户 程序/Quillmark"
rm -rf "$chinese"
mkdir -p "$(dirname "$chinese")"
cp -r "$dest" "$chinese"
zh_log=$XDG_RUNTIME_DIR/zh_CN.log
run_from "$chinese" "$zh_log" LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
# Wine derives the Windows code page from the locale it runs in.
code_page=$(LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 wine_bounded 20 "wine reg query" "$wine" reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP |
    awk '$1 == "ACP" {print $3}' | tr -d '\r')
[ "$code_page" = 936 ] || fail "under zh_CN.UTF-8 Wine's code page is '$code_page', not 936"
zh_loaded=$(loaded_dlls "$zh_log")
for dll in Qt5Core.dll platforms/qwindows.dll styles/qwindowsvistastyle.dll; do
    grep -qix "C:/.*/Quillmark/$dll" <<<"$zh_loaded" ||
        fail "from the Chinese folder the program did not load its own $dll: $zh_loaded"
done
# Chinese Windows has its own interface font, so the labels look different there: judge that
# each is drawn, ink beside each indicator and on each push button.
STYLE=windows
for label in 粗体 斜体 下划线 黑色 红色 蓝色 "确 定" "清 除" "退 出"; do
    read -r x y <<<"$(at "$label")"
    case $label in
    *" "*) area=50x16+$((x - 25))+$((y - 8)) ;;
    *) area=50x20+$((x + 8))+$((y - 10)) ;;
    esac
    [ "$(dark "$zh_log.png" "$area")" -ge 15 ] ||
        fail "from the Chinese folder, under zh_CN, the label $label is not drawn ($area: $(dark "$zh_log.png" "$area") dark pixels)"
done
echo "from C:\\用户 程序\\Quillmark under zh_CN.UTF-8 (code page 936): its own plugins, every label"
