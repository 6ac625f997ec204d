# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# Getting a machine ready: the Debian packages each command needs, installing those that are
# missing, and building. Every message goes to standard error: some callers' standard output is
# their answer (scripts/qt-windows prints a prefix).
# shellcheck shell=bash

# What building the program and its tests needs on Debian.
BUILD_PACKAGES=(cmake make g++ qtbase5-dev)
# What building against Qt 6 adds: the development files, and the platform plugins (xcb,
# offscreen, wayland) that Debian packages apart.
QT6_PACKAGES=(qt6-base-dev qt6-qpa-plugins qt6-wayland)
# What running it without a display, and its tests, need besides: a virtual X server, window
# lookup and screenshots, a font with Chinese glyphs for the labels, xrdb for a desktop's DPI,
# xauth, which xvfb-run needs and xvfb only recommends, and ps and pgrep, which a minimal system
# lacks, to say what ran where a window did not come and to find Wine's desktop.
HEADLESS_PACKAGES=(xvfb xauth xdotool imagemagick fonts-noto-cjk fonts-dejavu-core x11-xserver-utils procps)
# Analysis tools, the licence check and the extraction of the labels (lupdate), run among the
# tests.
ANALYSIS_PACKAGES=(clang-format clang-tidy cppcheck valgrind reuse qttools5-dev-tools)
# What making the Debian package needs: dpkg-shlibdeps (in dpkg-dev) for its dependencies, and
# file, with which CPack finds the binaries to give it.
DEB_PACKAGES=(dpkg-dev file)
# What packaging's tests add: the checks a distribution runs (lintian, the desktop entry's and
# AppStream's validators); man and groff for the manual page, rsvg-convert for the icon;
# diffoscope to say why two builds differ; fc-list to find which package gives the Chinese
# glyphs the package must recommend.
PACKAGING_PACKAGES=("${DEB_PACKAGES[@]}" desktop-file-utils lintian appstream man-db groff-base
    librsvg2-bin diffoscope fontconfig)
# What the end-to-end test adds: a real window manager, a way to ask it to close a window, and
# xev (in x11-utils) to hear its answers.
DESKTOP_PACKAGES=(openbox wmctrl x11-utils)
# What the Wayland cases add: a compositor that runs headless (sway), keys from a virtual keyboard
# (wtype), its screenshots (grim), jq to read sway's answers, Qt 5's Wayland plugin, xprop for
# X11's WM_CLASS, and gdb to say where a program that does not end hangs.
WAYLAND_PACKAGES=(sway wtype grim jq qtwayland5 x11-utils gdb)
# Where Debian has it (13 and later): labwc, the compositor Raspberry Pi OS runs, for the same
# cases, and wlrctl to ask it of its windows (the foreign-toplevel protocol); the keys and
# pictures as under sway; XWayland, which it starts for X11 programs.
LABWC_PACKAGES=(labwc wlrctl wtype grim xwayland)
# GNOME, Debian's default desktop: its shell, run headless on a virtual monitor, with XWayland
# for the program forced onto X11, and xrdb to give that one the desktop's Xft.dpi.
GNOME_PACKAGES=(gnome-shell xwayland x11-xserver-utils xdotool x11-utils dbus-daemon)
# KDE Plasma's compositor, kwin, with its title bars (Breeze), nested on an X server that takes
# the keys and gives the pictures; XWayland for the program forced onto X11.
KDE_PACKAGES=(kwin-wayland kwin-style-breeze xwayland xvfb xdotool x11-utils x11-xserver-utils imagemagick
    dbus-daemon)
# What the end-to-end suite adds: pytest, Pillow for the pictures, and what a screen reader
# uses to find the program and its controls: a private D-Bus session, the accessibility bus and
# its registry, and the AT-SPI client for the system's python3.
E2E_PACKAGES=(python3-pytest python3-pil python3-pyatspi at-spi2-core dbus-daemon dbus-bin)
# What cross-building for Windows needs besides the mingw-w64 compiler of the architecture:
# dpkg-dev to unpack and read Qt's Debian source, and this machine's own g++, with which Qt's
# build makes the tools it runs here (qmake first); zip for the package, unzip for its test;
# rsvg-convert and icotool to make the exe's icon, wrestool to read its resources back; wixl
# for the installer, under faketime for a time of our choosing, msitools to read it and make a
# later version of it for the upgrade test; xz to unpack and pack a seed of Qt for Windows.
WINDOWS_BUILD_PACKAGES=(dpkg-dev g++ make zip unzip file librsvg2-bin icoutils wixl faketime msitools
    xz-utils)
# Qt's tools that run on this machine (qmake, moc, rcc, uic), which a build of Qt for Windows
# takes from Debian rather than building them again.
QT_HOST_TOOLS_PACKAGES=(qt5-qmake-bin qtbase5-dev-tools)
# What the Windows tests add besides Wine: diffoscope, to say where two builds differ.
WINDOWS_TEST_PACKAGES=(diffoscope)
# What running the Windows build needs: Wine, whose 32-bit half needs the i386 architecture.
WINE_PACKAGES=(wine wine32 wine64)
# What running another architecture's programs needs: qemu's user-mode emulation.
CROSS_RUN_PACKAGES=(qemu-user)
# What a throwaway guest needs, where this machine runs no 32-bit code: the emulator, Debian's
# own kernel (downloaded, never installed), a static busybox for its first process, and cpio to
# pack that.
GUEST_PACKAGES=(qemu-system-x86 busybox-static cpio)

# timed STEP COMMAND [ARGS...]: runs it (a function too), then says how long it took, on a line
# of its own: "time: STEP: WALL s, user U s, system S s", the processor time being that of all it
# waited for. What outlives whoever started it (wineserver, a daemon) counts nowhere. A step that
# fails where errexit is on ends the script before its line. .ci/run gathers these lines.
timed()
{
    local step=$1 me=$BASHPID start=$SECONDS before status
    shift
    before=$(children_ticks "$me")
    "$@"
    status=$?
    say_time "$step" $((SECONDS - start)) "$before" "$(children_ticks "$me")"
    return $status
}
# children_ticks PID: the user and system time, in clock ticks, of the children PID waited for.
children_ticks()
{
    local stat
    read -r stat <"/proc/$1/stat" || return 1
    # The fields after the command's name, which may hold spaces: cutime and cstime are 14th and 15th.
    stat=${stat##*) }
    # shellcheck disable=SC2086
    set -- $stat
    echo "${14} ${15}"
}
# say_time STEP SECONDS "USER SYSTEM" "USER SYSTEM": timed's line, from ticks before and after.
say_time()
{
    awk -v step="$1" -v wall="$2" -v before="$3" -v after="$4" -v hz="$(getconf CLK_TCK)" 'BEGIN {
        split(before, b, " "); split(after, a, " ")
        printf "time: %s: %d s, user %.1f s, system %.1f s\n", step, wall, (a[1] - b[1]) / hz, (a[2] - b[2]) / hz
    }' >&2
}

# as_root COMMAND [ARGS...]: runs it as root, through sudo unless we are root already.
as_root()
{
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# apt_one COMMAND [ARGS...]: runs an apt command while no other of these scripts runs one. apt's
# own locks keep two installs apart, not an update from a query or an install beside it, which
# both rewrite apt's cache: in CI a Qt for Windows built beside the tests died that way, silently.
# One lock a machine, where the system keeps its locks, whoever the caller and whatever its
# TMPDIR; opened for reading, which flock needs no more for, so that one user's lock file serves
# another's scripts too. The command does not inherit it: what it leaves running must not hold it.
APT_LOCK=/run/lock/quillmark-apt.lock
apt_one()
{
    local fd
    # Where it cannot be made or opened (no /run/lock): without it, as apt alone would.
    { [ -e "$APT_LOCK" ] || { : >>"$APT_LOCK" && chmod a+r "$APT_LOCK"; }; } 2>/dev/null &&
        { exec {fd}<"$APT_LOCK"; } 2>/dev/null || { "$@"; return; }
    flock -n "$fd" || { echo "Another of Quillmark's scripts is using apt; waiting for it ..." >&2; flock "$fd"; }
    local status=0
    "$@" {fd}<&- || status=$?
    exec {fd}<&-
    return $status
}

# apt_get ARGS...: apt-get as root, waiting for the package system while another apt-get or an
# unattended upgrade holds it, instead of failing at once.
apt_get()
{
    apt_one as_root env DEBIAN_FRONTEND=noninteractive LC_ALL=C apt-get -o DPkg::Lock::Timeout=1800 "$@"
}

# Says so when another program holds the package system's lock, which apt_get then waits for.
# Read from the kernel's list of locks: no tool for it is installed before the first install.
say_if_apt_busy()
{
    local lock holder=
    for lock in /var/lib/dpkg/lock-frontend /var/lib/apt/lists/lock; do
        [ -e $lock ] || continue
        # Named by device and inode, as the kernel lists them: other systems on this machine (a
        # chroot, a container) have lock files of their own, often of the same inode.
        holder+=$(awk -v file="$(stat -c '%Hd %Ld %i' $lock | awk '{printf "%02x:%02x:%d", $1, $2, $3}')" \
            '$2 != "->" && $6 == file {printf " %s", $5}' /proc/locks)
    done
    [ -z "$holder" ] ||
        echo "Another program (process$holder) is using apt; waiting for it to finish ..." >&2
}

# Once per run of a command, before the first install. apt-get update does not wait for the
# package lists' lock as install waits for dpkg's: while another apt-get holds it, try again.
apt_update()
{
    local out tries=0
    [ -n "${QUILLMARK_APT_UPDATED:-}" ] && return 0
    say_if_apt_busy
    until out=$(apt_get update -qq 2>&1); do
        if [[ $out == *"Could not get lock"* ]] && [ $((tries += 1)) -lt 360 ]; then
            sleep 5
            continue
        fi
        echo "$out" >&2
        return 1
    done
    [ -z "$out" ] || echo "$out" >&2
    QUILLMARK_APT_UPDATED=1
}

# Installs those of the given Debian packages that are not installed yet.
install_packages()
{
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing ${missing[*]} ..." >&2
    timed "installing ${#missing[@]} packages" install_now "${missing[@]}"
}
install_now()
{
    apt_update
    say_if_apt_busy
    apt_get install -y -qq --no-install-recommends "$@" >/dev/null
}

# Lets apt-get fetch Debian's sources from the archive apt already uses, through a sources file
# of our own.
enable_deb_src()
{
    local dir=/etc/apt/sources.list.d
    [ -f $dir/quillmark-src.sources ] || [ -f $dir/quillmark-src.list ] && return 0
    if [ -f $dir/debian.sources ]; then
        sed 's/^Types: deb$/Types: deb-src/' $dir/debian.sources |
            as_root tee $dir/quillmark-src.sources >/dev/null
    else
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
            as_root tee $dir/quillmark-src.list >/dev/null
    fi
    QUILLMARK_APT_UPDATED=
    apt_update
}

# enable_architecture ARCH: lets apt install that Debian architecture's packages beside this
# machine's: i386 for Wine's 32-bit half, arm64 for a cross-build.
enable_architecture()
{
    dpkg --print-foreign-architectures | grep -qx "$1" && return 0
    as_root dpkg --add-architecture "$1"
    QUILLMARK_APT_UPDATED=
    apt_update
}

# enable_locale NAME (zh_CN.UTF-8): generates the locale unless it is there. Wine maps file names
# and the Windows code page through it.
enable_locale()
{
    locale -a 2>/dev/null | grep -qix "$(sed 's/UTF-8/utf8/' <<<"$1")" && return 0
    install_packages locales
    echo "Generating the locale $1 ..." >&2
    as_root sed -i "s/^# *\($1 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$1 UTF-8" /etc/locale.gen || echo "$1 UTF-8" | as_root tee -a /etc/locale.gen >/dev/null
    timed "generating the locale $1" as_root locale-gen >/dev/null
}

# windows_options ARCH (i686 or x86_64): Qt for Windows (built once by scripts/qt-windows, then
# cached) for the presets win32 and win64, in QUILLMARK_QT_WINDOWS (exported).
windows_options()
{
    local arch=$1 qt
    qt=$(scripts/qt-windows "$arch")
    if [ "$(wc -l <<<"$qt")" != 1 ] || [ ! -f "$qt/lib/cmake/Qt5/Qt5Config.cmake" ]; then
        printf 'scripts/qt-windows %s answered this, not one Qt prefix:\n%s\n' "$arch" "$qt" >&2
        return 1
    fi
    export QUILLMARK_QT_WINDOWS=$qt
}

# cross_options ARCH (a Debian architecture: arm64, riscv64, ...): installs what building for it
# needs (its cross compiler, its Qt, and qemu to run its programs) and exports it as
# QUILLMARK_DEB_ARCH for the preset cross. Refuses this machine's own architecture, and one
# that qemu cannot run.
cross_options()
{
    local arch=$1 triplet emulator
    install_packages cmake dpkg-dev
    [ "$arch" != "$(dpkg --print-architecture)" ] ||
        { echo "--arch $arch: that is this machine's own architecture; build without --arch" >&2; return 1; }
    emulator=$(cmake -DQUILLMARK_DEB_ARCH="$arch" -P cmake/debian-cross.cmake 2>&1) ||
        { echo "--arch $arch:$(sed -n 's/^  / /p' <<<"$emulator" | tr -d '\n')" >&2; return 1; }
    triplet=$(dpkg-architecture -a"$arch" -qDEB_HOST_GNU_TYPE 2>/dev/null) ||
        { echo "dpkg-architecture knows no architecture $arch" >&2; return 1; }
    enable_architecture "$arch"
    install_packages make "g++-$triplet" "qtbase5-dev:$arch" "libqt5test5:$arch" "${CROSS_RUN_PACKAGES[@]}"
    command -v "$emulator" >/dev/null || { echo "--arch $arch: qemu-user brought no $emulator" >&2; return 1; }
    export QUILLMARK_DEB_ARCH=$arch
}

# configure_and_build BUILD_DIR|--preset PRESET [cmake options...] [-- targets...]: a Release
# build in BUILD_DIR, or the preset's (CMakePresets.json) with these options on top.
configure_and_build()
{
    local dir=$1 configure=() build=() options=() targets=()
    shift
    if [ "$dir" = --preset ]; then
        configure=(--preset "$1") build=(--preset "$1") dir="preset $1"
        shift
    else
        configure=(-S . -B "$dir" -DCMAKE_BUILD_TYPE=Release) build=("$dir")
    fi
    while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    targets=("$@")

    timed "configuring $dir" cmake "${configure[@]}" "${options[@]}" >/dev/null
    timed "building $dir" cmake --build "${build[@]}" --parallel "$(nproc)" ${targets[@]:+--target "${targets[@]}"}
}
