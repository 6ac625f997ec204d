#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# Builds the Debian package and checks it as a distribution would: lintian finds no error and no
# warning, the manual page renders cleanly, the desktop entry and the AppStream metadata validate,
# the icon renders. Then installs it into the system, checks that the installed program starts
# and closes, and removes it again.
# Usage: package.sh BUILD_DIR [LAUNCHER [TIME_FACTOR]]   (the command a program of the package's
# architecture runs under here, such as qemu, and how many times slower it runs so)
# Exits 77 (skipped) where this machine does not let it install packages.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
launcher=${2:-}
factor=${3:-1}

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! sudo -n true 2>/dev/null; then
        echo "SKIP: installing a package needs root or password-less sudo"
        exit 77
    fi
    sudo=(sudo -n)
fi
if ! command -v dpkg >/dev/null || ! command -v apt-get >/dev/null; then
    echo "SKIP: this is not a Debian system"
    exit 77
fi
if dpkg-query -W -f='${Status}' quillmark 2>/dev/null | grep -q 'ok installed'; then
    echo "SKIP: a quillmark package is installed already; not touching it"
    exit 77
fi

fail()
{
    echo "FAIL [package]: $*" >&2
    exit 1
}
out=$(mktemp -d)
# apt_get ARGS...: apt-get as root, quietly.
apt_get() { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -qq "$@" >/dev/null; }
# Qt's Wayland plugin for the package's architecture, which the desktop case installs or removes
# for a while, and how it was before (installed, and whether by hand or as a dependency):
# restored at the end.
plugin= plugin_was=
restore_plugin()
{
    local was=$plugin_was status=0
    case $was in
    '') return 0 ;;
    absent) apt_get remove "$plugin" ;;
    *) apt_get install --no-install-recommends "$plugin" && "${sudo[@]}" apt-mark "$was" "$plugin" >/dev/null ;;
    esac || status=$?
    # Tried to the end once: a failure is said here, not tried and said again on the way out.
    plugin_was=
    [ "$status" = 0 ] || { echo "FAIL [package]: could not put $plugin back as it was ($was)" >&2; return 1; }
}
cleanup()
{
    apt_get remove quillmark 2>/dev/null
    restore_plugin
    rm -rf "$out"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

(cd "$build" && cpack -G DEB -B "$out" >/dev/null) || fail "cpack -G DEB failed"
deb=$(ls "$out"/quillmark_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "cpack made no quillmark_*.deb"
depends=$(dpkg-deb -f "$deb" Depends)
grep -q 'libqt[56]' <<<"$depends" || fail "the package does not depend on Qt: '$depends'"
echo "package: $(basename "$deb"), Depends: $depends"
# The labels are Chinese: a system with no font that has their glyphs shows boxes. The first font
# package recommended must be one that gives this system its Chinese glyphs.
recommends=$(dpkg-deb -f "$deb" Recommends)
font=${recommends%%[ |,]*}
chinese=$(fc-list -f '%{file}\n' :lang=zh-cn | xargs -r -d '\n' dpkg -S 2>/dev/null | cut -d: -f1 | sort -u)
grep -qx "${font:-none}" <<<"$chinese" ||
    fail "the package recommends '$recommends'; this system's Chinese glyphs come from: ${chinese:-no package}"

# Lintian's tags of kind E (error) and W (warning) fail it; I (information) does not.
lintian_out=$(lintian --no-tag-display-limit "$deb" 2>/dev/null)
echo "lintian: ${lintian_out:-no tags}"
! grep -Eq '^[EW]: ' <<<"$lintian_out" || fail "lintian reports errors or warnings"

id=io.github.quillmark.Quillmark
files=(usr/bin/quillmark usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/$id.svg usr/share/man/man1/quillmark.1.gz
    usr/share/doc/quillmark/copyright usr/share/doc/quillmark/changelog.gz)
tree=$out/tree
dpkg-deb -x "$deb" "$tree" || fail "the package does not unpack"
for file in "${files[@]}"; do
    [ -f "$tree/$file" ] || fail "the package holds no /$file"
done
file "$tree/usr/bin/quillmark" | grep -q ', stripped' || fail "the program is not stripped"

# groff is silent about a page that renders cleanly; man's own run is what a user gets.
warnings=$(zcat "$tree/usr/share/man/man1/quillmark.1.gz" | groff -k -Tutf8 -man -ww -z 2>&1)
[ -z "$warnings" ] || fail "the manual page renders with warnings: $warnings"
page=$(MANWIDTH=80 man -l "$tree/usr/share/man/man1/quillmark.1.gz" 2>&1)
grep -q 'EXIT STATUS' <<<"$page" || fail "the manual page does not render: $page"

desktop-file-validate "$tree/usr/share/applications/$id.desktop" ||
    fail "the desktop entry does not validate"
grep -qx "Icon=$id" "$tree/usr/share/applications/$id.desktop" ||
    fail "the desktop entry does not name the icon $id"
appstream=$(appstreamcli validate --no-net "$tree/usr/share/metainfo/$id.metainfo.xml" 2>&1) ||
    fail "the AppStream metadata does not validate: $appstream"
! grep -Eq '^[EW]: ' <<<"$appstream" || fail "the AppStream metadata has errors or warnings: $appstream"
echo "appstreamcli: $(tail -n 1 <<<"$appstream")"
rsvg-convert -w 64 -h 64 "$tree/usr/share/icons/hicolor/scalable/apps/$id.svg" -o "$out/icon.png" ||
    fail "the icon does not render"
[ "$(convert "$out/icon.png" -format '%k' info:)" -gt 3 ] || fail "the icon renders blank"

apt_get install "$deb" || fail "the package did not install"
for file in "${files[@]}"; do
    [ -f "/$file" ] || fail "/$file is not there after installing"
done

# e2e OPTIONS...: the end-to-end suite on the installed program, under the launcher given.
e2e()
{
    PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -m pytest "$here/e2e" --program=/usr/bin/quillmark \
        ${launcher:+"--launcher=$launcher"} --time-factor="$factor" --report-dir="$build/tests/e2e-report" "$@"
}
e2e --session=x11 -k 'test_close and esc' || fail "the installed program did not start and close"

# As Raspberry Pi OS's desktop starts a program, where this system has its compositor and
# XWayland: labwc, XDG_SESSION_TYPE=wayland, both displays, QT_QPA_PLATFORM unset. With Qt's
# Wayland plugin for the package's architecture installed the program is a Wayland client,
# without it an X11 client of XWayland: either way it must show at its size, and end with status
# 0 however it is closed.
if command -v labwc >/dev/null && command -v Xwayland >/dev/null; then
    plugin=qtwayland5:$(dpkg-deb -f "$deb" Architecture)
    [[ $depends == *libqt6* ]] && plugin=qt6-wayland:$(dpkg-deb -f "$deb" Architecture)
    if ! dpkg-query -W -f='${Status}' "$plugin" 2>/dev/null | grep -q 'ok installed'; then
        plugin_was=absent
        apt_get install --no-install-recommends "$plugin" || fail "$plugin did not install"
    else
        plugin_was=manual
        # apt names a package of this machine's own architecture without it.
        apt-mark showauto | grep -qx "${plugin%:$(dpkg --print-architecture)}" && plugin_was=auto
    fi
    # Removing it must take nothing else away: on a desktop other packages may need it.
    going=$(apt-get -s remove "$plugin" 2>/dev/null | sed -n 's/^Remv \([^ ]*\) .*/\1/p')
    [ "$going" = "$plugin" ] || [ "$going" = "${plugin%%:*}" ] ||
        fail "removing $plugin would remove more here ($(echo $going)): not done; the desktop case needs a system where nothing else needs it"
    e2e --session=labwc-desktop --expect-client=wayland -k '(test_close and not test_closes) or test_platform' ||
        fail "started as Raspberry Pi OS's desktop starts it, with $plugin installed, it did not show at its size or did not end well"
    [ "$plugin_was" = absent ] || apt_get remove "$plugin" || fail "$plugin did not uninstall"
    [ "$plugin_was" != absent ] || restore_plugin || exit 1
    e2e --session=labwc-desktop --expect-client=x11 -k '(test_close and not test_closes) or test_platform' ||
        fail "started as Raspberry Pi OS's desktop starts it, without $plugin, it did not show at its size or did not end well"
    restore_plugin || exit 1
else
    echo "(no labwc and XWayland here: the package is not started as Raspberry Pi OS's desktop starts it)"
fi

apt_get remove quillmark || fail "the package did not uninstall"
for file in "${files[@]}"; do
    [ ! -e "/$file" ] || fail "/$file is left after uninstalling"
done
echo "installed, ran and removed cleanly"
