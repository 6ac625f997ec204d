# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# Shared by the scripts in this folder: installing what is missing, and building.
# shellcheck shell=bash

# What building the program and its tests needs on Debian.
BUILD_PACKAGES=(cmake make g++ qtbase5-dev)
# What building against Qt 6 adds: the development files, and the platform plugins (xcb,
# offscreen) that Debian packages apart.
QT6_PACKAGES=(qt6-base-dev qt6-qpa-plugins)
# What running it without a display, and its tests, need besides: a virtual X server, window
# lookup and screenshots, and a font with Chinese glyphs for the labels.
HEADLESS_PACKAGES=(xvfb xdotool imagemagick fonts-noto-cjk fonts-dejavu-core)
# Analysis tools, the licence check and the extraction of the labels (lupdate), run among the
# tests.
ANALYSIS_PACKAGES=(clang-format clang-tidy cppcheck valgrind reuse qttools5-dev-tools)
# What packaging and its tests need: dpkg-shlibdeps for the dependencies; the checks a
# distribution runs (lintian, the desktop entry's and AppStream's validators); man and
# groff for the manual page, rsvg-convert for the icon; diffoscope to say why two builds differ.
PACKAGING_PACKAGES=(dpkg-dev file desktop-file-utils lintian appstream man-db groff-base
    librsvg2-bin diffoscope)
# What the end-to-end test adds: a real window manager, and a way to ask it to close a window.
DESKTOP_PACKAGES=(openbox wmctrl)
# What the accessibility test adds: a private D-Bus session (dbus-launch), the accessibility bus
# and its registry, the AT-SPI client for the system's python3, and xprop to read the root window.
A11Y_PACKAGES=(dbus-x11 at-spi2-core python3-pyatspi x11-utils)
# What cross-building for Windows needs besides the mingw-w64 compiler of the architecture:
# dpkg-dev to unpack and read Qt's Debian source, zip for the package, unzip for its test.
WINDOWS_BUILD_PACKAGES=(dpkg-dev make zip unzip file)
# What running the Windows build needs: Wine, whose 32-bit half needs the i386 architecture.
WINE_PACKAGES=(wine wine32 wine64)

# as_root COMMAND [ARGS...]: runs it as root, through sudo unless we are root already.
as_root()
{
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs those of the given Debian packages that are not installed yet.
install_packages()
{
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing ${missing[*]} ..."
    if [ -z "${QUILLMARK_APT_UPDATED:-}" ]; then
        as_root apt-get update -qq
        QUILLMARK_APT_UPDATED=1
    fi
    as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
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
    as_root apt-get update -qq
    QUILLMARK_APT_UPDATED=1
}

# Adds the i386 architecture that Wine's 32-bit half comes from.
enable_i386()
{
    dpkg --print-foreign-architectures | grep -qx i386 && return 0
    as_root dpkg --add-architecture i386
    as_root apt-get update -qq
    QUILLMARK_APT_UPDATED=1
}

# wine_for PROGRAM: the Wine that runs this Windows program: wine for a 32-bit one, the 64-bit
# loader for a 64-bit one (Debian's wine takes the 32-bit loader whenever it is installed; the
# 64-bit one wants WINELOADER to name it too).
wine_for()
{
    case $(file -b "$1") in
    PE32+*) echo /usr/lib/wine/wine64 ;;
    *) echo wine ;;
    esac
}

# wine_can_run PROGRAM: whether Wine can run this Windows program here. A 32-bit one needs the
# machine to run 32-bit x86 code, which some kernels do not (IA-32 emulation off).
wine_can_run()
{
    case $(file -b "$1") in
    PE32+*) /usr/lib/wine/wine64 --version >/dev/null 2>&1 ;;
    PE32*) /usr/lib/wine/wine --version >/dev/null 2>&1 ;;
    *) return 1 ;;
    esac
}

# configure_and_build BUILD_DIR [cmake options...] [-- targets...]
configure_and_build()
{
    local dir=$1 options=() targets=()
    shift
    while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
    [ $# -gt 0 ] && shift
    targets=("$@")

    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "${options[@]}" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)" ${targets[@]:+--target "${targets[@]}"}
}

# A desktop session for the real program: a virtual X server, optionally a window manager, and the
# program in it. Everything started here is stopped by stop_session.

# Starts a virtual X server on a free display and exports DISPLAY; XVFB_PID is its process.
start_xvfb()
{
    local fifo display
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    read -r -t 30 display <"$fifo" || true
    rm -f "$fifo"
    if [ -z "$display" ]; then
        echo "Xvfb did not start" >&2
        return 1
    fi
    export DISPLAY=":$display"
    # On a busy machine the server may still refuse the first connections.
    local _
    for _ in $(seq 300); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "Xvfb does not accept connections" >&2
    return 1
}

# Starts Xvfb, and openbox unless told "bare"; gives the toolkit a private runtime folder.
start_session()
{
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    start_xvfb || return 1
    [ "${1:-}" = bare ] && return 0
    openbox --sm-disable >"$XDG_RUNTIME_DIR/openbox.err" 2>&1 &
    OPENBOX_PID=$!
    local _
    for _ in $(seq 300); do
        wmctrl -m >/dev/null 2>&1 && return 0
        kill -0 "$OPENBOX_PID" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$OPENBOX_PID" 2>/dev/null; then
        echo "openbox did not answer in 30 s" >&2
    else
        wait "$OPENBOX_PID"
        echo "openbox ended with status $?: $(cat "$XDG_RUNTIME_DIR/openbox.err")" >&2
    fi
    return 1
}

stop_session()
{
    local pid
    for pid in ${APP_PID:-} ${OPENBOX_PID:-} ${XVFB_PID:-}; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    APP_PID= OPENBOX_PID= XVFB_PID=
    [ -n "${XDG_RUNTIME_DIR:-}" ] && rm -rf "$XDG_RUNTIME_DIR"
    return 0
}

# find_window PID SECONDS: leaves in WINDOW the id of the visible window of process PID whose
# title starts with Quillmark. Fails when the process ends first or after SECONDS.
find_window()
{
    local _
    WINDOW=
    # Not one "search --sync": xdotool dies of the X error when a window it is looking at goes
    # away meanwhile, as Wine's short-lived start-up windows do. So ask again until it answers.
    for _ in $(seq $(($2 * 10))); do
        WINDOW=$(xdotool search --onlyvisible --pid "$1" --name '^Quillmark' 2>/dev/null | head -n 1)
        [ -n "$WINDOW" ] && return 0
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# start_app PROGRAM [ARGS...]: starts it with stderr kept in APP_ERR, and waits until its
# window is mapped and painted (APP_TIMEOUT seconds at most for each); WINDOW is its id.
start_app()
{
    APP_ERR=$XDG_RUNTIME_DIR/stderr
    "$@" 2>"$APP_ERR" &
    APP_PID=$!
    find_window "$APP_PID" "${APP_TIMEOUT:-30}" || return 1
    # Mapped is not yet painted: wait until a picture shows more than the blank background.
    local _
    for _ in $(seq $((${APP_TIMEOUT:-30} * 10))); do
        [ "$(import -window "$WINDOW" png:- | convert - -format '%k' info:)" -gt 2 ] && return 0
        sleep 0.1
    done
    return 1
}

# wait_app_exit SECONDS: waits for the program to end, leaving its exit status in APP_STATUS.
# Fails when it is still running after SECONDS.
wait_app_exit()
{
    local _
    for _ in $(seq $(($1 * 10))); do
        if ! kill -0 "$APP_PID" 2>/dev/null; then
            wait "$APP_PID"
            APP_STATUS=$?
            APP_PID=
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# pixels FILE COLOUR: how many pixels of exactly that colour (#RRGGBB) the picture holds.
pixels()
{
    convert "$1" -format %c histogram:info:- | awk -v c="$2" 'toupper($0) ~ c" " {n += $1} END {print n + 0}'
}

# Where a user clicks each control inside the fixed 440 x 320 window: the check box and radio
# button indicators, and the middle of each push button; and the editor's inside, below its frame
# (width, height, left, top), where the text's pixels are judged. One table for each style the
# program is tested in: Fusion, Qt's own on a Linux desktop without settings; and Windows, which
# the Windows build uses under Wine. All in device-independent pixels: SCALE multiplies them.
declare -A CONTROL_AT_fusion=(
    [editor]="220 175" [editor_inside]="412 194 14 78"
    [粗体]="17 25" [斜体]="158 25" [下划线]="300 25"
    [黑色]="17 56" [红色]="158 56" [蓝色]="300 56"
    [确 定]="50 295" [清 除]="137 295" [退 出]="388 295"
)
declare -A CONTROL_AT_windows=(
    [editor]="220 170" [editor_inside]="412 210 14 66"
    [粗体]="17 20" [斜体]="158 20" [下划线]="300 20"
    [黑色]="17 46" [红色]="158 46" [蓝色]="300 46"
    [确 定]="48 296" [清 除]="129 296" [退 出]="391 296"
)
STYLE=fusion
SCALE=1

# at NAME: where NAME is, in the window's device pixels: "x y", or "width height left top".
at()
{
    local -n table=CONTROL_AT_$STYLE
    local n out=()
    for n in ${table[$1]}; do out+=($((n * SCALE))); done
    echo "${out[*]}"
}

# click LABEL...: clicks each control with the real pointer.
click()
{
    local label
    for label in "$@"; do
        # shellcheck disable=SC2046
        xdotool mousemove --window "$WINDOW" $(at "$label") click 1
    done
}
