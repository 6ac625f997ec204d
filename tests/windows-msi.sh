#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# The Windows installer as a user meets it, under Wine in a fresh prefix: installed silently; the files exactly those of the zip (unpacked in UNZIPPED), the Start menu shortcut
# pointing at the installed program, the Add/Remove Programs entry; the program started from the
# shortcut's target and closed; installed over itself, and repaired after losing a DLL, whole and
# working again; replaced by a
# later version (one entry left); uninstalled, with no file, shortcut or registry key left.
# Usage: windows-msi.sh MSI UNZIPPED
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/display.sh"
. "$here/../scripts/wine.sh"
msi=$1
unzipped=$2
build=$(dirname "$msi")

fail()
{
    echo "FAIL [msi]: $*" >&2
    exit 1
}
trap 'stop_session; wineserver -k 2>/dev/null' EXIT
# Also where a Wine command ran out of time (wine_bounded): status 1, and the clean-up.
trap 'exit 1' INT TERM

[ -f "$msi" ] || fail "no $msi: the build makes it"
echo "$(basename "$msi"): $(stat -c %s "$msi") bytes"
# The same installer as a later version: a new product and package code, a higher version, and
# its upgrade table moved along, as wixl makes them for a later release. A major upgrade must
# replace this version with it.
version=$(msiinfo export "$msi" Property | tr -d '\r' | awk '$1 == "ProductVersion" {print $2}')
later_version=${version%.*.*}.1.0
later=$build/later.msi
cp "$msi" "$later"
guid() { cat /proc/sys/kernel/random/uuid | tr a-f A-F; }
msibuild "$later" -q "UPDATE Property SET Value = '$later_version' WHERE Property = 'ProductVersion'" &&
    msibuild "$later" -q "UPDATE Property SET Value = '{$(guid)}' WHERE Property = 'ProductCode'" &&
    msiinfo export "$msi" Upgrade | sed "s/\t$version\t/\t$later_version\t/" >"$build/Upgrade.idt" &&
    msibuild "$later" -i "$build/Upgrade.idt" &&
    msibuild "$later" -s Quillmark "Quillmark developers" "$(msiinfo suminfo "$msi" | sed -n 's/^Template: //p')" "{$(guid)}" ||
    fail "msibuild did not make the later version"
shown=$version later_shown=$later_version

# One display for every Wine process of the test: the first one ties Wine's desktop to it.
start_session || fail "the desktop session did not start"
export WINEPREFIX=$build/wine-msi
wine=$(wine_for "$unzipped/quillmark.exe")
wine_where "$unzipped/quillmark.exe"
say_where
make_wine_prefix "$unzipped/quillmark.exe" && keep_wine_session || fail "no Wine prefix"
# Before msiexec: COM's windows in it may want Wine's desktop, and leave the program a bare one
# (wine_desktop).
wine_desktop "$wine" $((120 * SLOW)) || fail "no Wine desktop"
cd "$WINEPREFIX/drive_c" || fail "the prefix has no drive C"
# Where this program's own bitness installs: Program Files (x86) for a 32-bit program on 64-bit
# Windows.
program_files=$(wine_bounded 20 "wine cmd" "$wine" cmd /c 'echo %ProgramFiles%' | tr -d '\r')
folder=$(wine_bounded 20 "winepath" "$wine" winepath -u "$program_files\\Quillmark")
[ -n "$program_files" ] && [ -n "$folder" ] || fail "Wine gives no Program Files folder ('$program_files', '$folder')"
# The Start menu of all users, where Windows puts a per-machine package's shortcut; Wine 8 puts it
# in the installing user's.
shortcuts=("$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Quillmark.lnk"
    "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Quillmark.lnk")
uninstall='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

msiexec()
{
    wine_bounded 60 "msiexec $*" "$wine" msiexec "$@" /qn >"$WINEPREFIX/msiexec.log" 2>&1 ||
        fail "msiexec $* ended with status $?: $(tail -c 1000 "$WINEPREFIX/msiexec.log")"
}

# entries: the uninstall entries named Quillmark into ENTRIES, a key and its values each. The
# uninstall key is always there: a query that fails is Wine's failure, not an entry gone.
entries()
{
    local all
    all=$(wine_bounded 20 "wine reg query" "$wine" reg query "$uninstall" /s) ||
        fail "wine reg query $uninstall ended with status $?"
    ENTRIES=$(tr -d '\r' <<<"$all" |
        awk '/^HKEY/ {key = $0; next} key != "" && NF {values[key] = values[key] $0 "\n"}
             END {for (k in values) if (values[k] ~ /DisplayName +REG_SZ +Quillmark\n/) printf "%s\n%s", k, values[k]}')
}

value() { sed -n "s/^ *$1 \+REG_[A-Z_]* \+//p" <<<"$2" | head -n 1; }

# installed_whole WHEN: fails unless the installed files are exactly the zip's, byte for byte,
# and the shortcut points at the installed program.
installed_whole()
{
    local theirs ours
    [ -d "$folder" ] || fail "$1: nothing in $program_files\\Quillmark"
    ours=$(cd "$folder" && find . -type f -exec sha256sum {} + | sort -k 2)
    theirs=$(cd "$unzipped" && find . -type f -exec sha256sum {} + | sort -k 2)
    [ "$ours" = "$theirs" ] || fail "$1: the installed files differ from the zip's:
$(diff <(echo "$theirs") <(echo "$ours"))"
    shortcut=
    for link in "${shortcuts[@]}"; do [ -f "$link" ] && shortcut=$link; done
    [ -n "$shortcut" ] || fail "$1: no Start menu shortcut Quillmark"
    grep -aqiF "$program_files\\Quillmark\\quillmark.exe" "$shortcut" ||
        fail "$1: the shortcut does not point at $program_files\\Quillmark\\quillmark.exe: $(strings -a "$shortcut" | head)"
}

# runs WHEN: the installed program starts from the shortcut's target and ends with status 0.
runs()
{
    STYLE=windows
    # The zip test's bounds: in the emulated guest on a busy machine a start takes minutes.
    APP_TIMEOUT=$((120 * SLOW)) wine_start "$wine" "$program_files\\Quillmark\\quillmark.exe" ||
        fail "$1: the installed program shows no window: $(head -c 2000 "$APP_ERR")"
    key Escape
    wait_app_exit $((60 * SLOW)) || fail "$1: the installed program did not end on Esc"
    [ "$APP_STATUS" = 0 ] || fail "$1: the installed program ended with status $APP_STATUS"
}

msiexec /i "$msi"
installed_whole "installed"
entries
entry=$ENTRIES
[ "$(grep -c '^HKEY' <<<"$entry")" = 1 ] || fail "not one uninstall entry Quillmark: $entry"
[ "$(value Publisher "$entry")" = "Quillmark developers" ] || fail "the entry's publisher: $entry"
[ "$(value DisplayVersion "$entry")" = "$shown" ] || fail "the entry's version is not $shown: $entry"
# Add/Remove Programs takes the icon from the product's own registration.
icon=$(wine_bounded 20 "wine reg query" "$wine" reg query 'HKLM\Software\Classes\Installer\Products' /s | tr -d '\r' |
    awk '/^HKEY/ {icon = ""} $1 == "ProductIcon" {icon = $3; for (i = 4; i <= NF; i++) icon = icon " " $i}
         $1 == "ProductName" && $3 == "Quillmark" {found = 1} found && icon != "" {print icon; exit}')
[ -n "$icon" ] || fail "the product has no icon for Add/Remove Programs"
[ "$(icotool -l "$(wine_bounded 20 winepath "$wine" winepath -u "$icon")" | wc -l)" = 6 ] ||
    fail "the product's icon $icon is not the program's, at its six sizes"
echo "installed into $program_files\\Quillmark; the entry: $(value DisplayName "$entry") $(value DisplayVersion "$entry"), $(value Publisher "$entry")"
runs "installed"

msiexec /i "$msi"
installed_whole "installed over itself"
# A repair, as Add/Remove Programs asks for it (Wine's msiexec has no /f), puts back what went
# missing.
rm "$folder/Qt5Gui.dll"
msiexec /i "$msi" REINSTALL=ALL REINSTALLMODE=amus
installed_whole "repaired"
runs "repaired"

msiexec /i "$build/later.msi"
entries
entry=$ENTRIES
[ "$(grep -c '^HKEY' <<<"$entry")" = 1 ] || fail "after the later version, not one uninstall entry: $entry"
[ "$(value DisplayVersion "$entry")" = "$later_shown" ] || fail "the later version did not replace this one: $entry"
installed_whole "upgraded"
echo "the later version replaced it: $(value DisplayVersion "$entry")"

msiexec /x "$build/later.msi"
[ ! -e "$folder" ] || fail "uninstalled, yet $folder holds: $(find "$folder" | head)"
for link in "${shortcuts[@]}"; do [ ! -e "$link" ] || fail "uninstalled, yet the shortcut $link is there"; done
entries
[ -z "$ENTRIES" ] || fail "uninstalled, yet the uninstall entry is there: $ENTRIES"
# reg says 1 for a key that is not there, as for any other failure: its message tells them apart.
gone=$(wine_bounded 20 "wine reg query" "$wine" reg query 'HKLM\Software\Quillmark developers' 2>&1)
status=$?
case $status in
0) fail "uninstalled, yet HKLM\\Software\\Quillmark developers is there" ;;
1) grep -q -i 'unable to find' <<<"$gone" || fail "wine reg query failed: $gone" ;;
*) fail "wine reg query ended with status $status: $gone" ;;
esac
echo "installed, run, installed over itself, repaired, upgraded and removed without a trace"
