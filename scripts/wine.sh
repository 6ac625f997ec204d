# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# Running the Windows build under Wine.
# shellcheck shell=bash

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

# wine_where PROGRAM: where the Windows program runs, for the log: Wine's version, and whether
# natively or in the guest (scripts/guest leaves /run/quillmark-guest in it); the Qt beside it.
wine_where()
{
    local where=natively bits=32 qt
    [ -f /run/quillmark-guest ] && where="in $(cat /run/quillmark-guest)"
    [[ $(file -b "$1") != PE32+* ]] || bits=64
    echo "where: Wine: $("$(wine_for "$1")" --version), a $bits-bit program, $where"
    qt=$(dirname "$1")/Qt5Core.dll
    [ -f "$qt" ] || return 0
    echo "where: Qt: $(strings -el "$qt" | grep -A 1 -m 1 -x FileVersion | tail -n 1) for Windows" \
        "$(file -b "$qt" | grep -o 'x86-64\|Intel 80386'), Qt5Core.dll beside the program"
}

# wine_bounded SECONDS WHAT COMMAND...: runs a Wine command that can block (wineboot, msiexec,
# reg, a wait for the server) for SECONDS at most (stretched where emulated), and never past
# the test's own limit (QUILLMARK_TEST_TIMEOUT) less a margin. One that does not end in time ends
# the test, saying WHAT took too long: CTest would kill it without a word, and a command's
# output cut short would be judged as if it were whole. Says how long each took: the figures its
# limit is set from. Both on the test's own stderr, whatever the caller does with the command's.
exec {WINE_SAY}>&2
wine_bounded()
{
    local factor=${QUILLMARK_TIME_FACTOR:-1} seconds what=$2 left status start=$SECONDS
    seconds=$(($1 * factor))
    left=$((${QUILLMARK_TEST_TIMEOUT:-100000} - 15 * factor - SECONDS))
    [ "$left" -ge "$seconds" ] || seconds=$((left > 1 ? left : 1))
    shift 2
    # No terminal: in a process group of its own, a Wine console program reading one would stop.
    timeout -k 10 "$seconds" "$@" </dev/null
    status=$?
    # 137 is also Wine's server killing a process that had ended (wine_start): a timeout only
    # where the time was up.
    if [ "$status" = 124 ] || { [ "$status" = 137 ] && [ $((SECONDS - start)) -ge "$seconds" ]; }; then
        echo "FAIL: $what did not end within $seconds s" >&"$WINE_SAY"
        kill -s TERM $$
        return "$status"
    fi
    echo "wine: $what: $((SECONDS - start)) s of $seconds$([ "$status" = 0 ] || echo ", status $status")" >&"$WINE_SAY"
    return "$status"
}

# wine_start WINE PROGRAM [ARGS...]: start_app for a Windows program, run by a batch file that
# writes its exit code, as Windows has it, for wait_app_exit. Wine's server kills a process still
# on its way out of Unix half a second after its last thread ended: on a busy machine a program
# that returned 0 ends with status 137. A Unix PROGRAM path is given to Windows as Wine maps it.
wine_start()
{
    local wine=$1 program=$2 bat=$XDG_RUNTIME_DIR/exit-code.bat unix
    shift 2
    # Where the desktop does not come, what the callers show as the program's stderr says why.
    APP_ERR=$XDG_RUNTIME_DIR/stderr
    wine_desktop "$wine" "${APP_TIMEOUT:-30}" 2>"$APP_ERR" || return 1
    printf '@%%*\r\n@echo %%errorlevel%% >"%%~dp0exit-code"\r\n' >"$bat"
    rm -f "$XDG_RUNTIME_DIR/exit-code"
    unix=("$bat")
    [[ $program != /* ]] || unix+=("$program")
    windows_paths 20 "$wine" "${unix[@]}" || return 1
    [[ $program != /* ]] || program=${WINDOWS[1]}
    APP_EXIT_FILE=$XDG_RUNTIME_DIR/exit-code
    start_app "$wine" cmd /c "${WINDOWS[0]}" "$program" "$@"
}

# windows_paths SECONDS WINE FILE...: the files' names as Windows has them, as Wine maps them, into
# WINDOWS; winepath bounded at SECONDS (stretched).
windows_paths()
{
    local seconds=$1 wine=$2
    shift 2
    mapfile -t WINDOWS < <(WINEDEBUG=-all wine_bounded "$seconds" winepath "$wine" winepath -w "$@" | tr -d '\r')
    [ "${#WINDOWS[@]}" = $# ] && ! printf '%s\n' "${WINDOWS[@]}" | grep -q -x '' ||
        { echo "winepath gave no Windows path for each of $*" >&2; return 1; }
}

# wine_desktop WINE SECONDS: Wine's desktop made by Wine's explorer, before anything that may want
# a window, and kept until wine_desktop_end (stop_session) or wineserver -k. Left to such a
# program, Wine starts the explorer and waits up to 10 s for it to make the desktop; failing that,
# it makes a bare one that no explorer runs: where the explorer comes later (a busy or emulated
# machine), that program and every later one in the session run but never show a window. And Wine
# closes a desktop a second after the last program on it ended, so between two programs it would
# be gone. So a batch file keeps it, a read that never ends; then the explorer, which runs the
# command it is given once it has made its desktop (or found one): regedit, exporting a small key
# to a file. Each waited for SECONDS (already stretched). The explorer by its path: run through
# start.exe, which waits for it and is itself on the desktop, it would keep the desktop for good.
wine_desktop()
{
    local dir=$XDG_RUNTIME_DIR start=$SECONDS POLL=$START_POLL
    if [ "${WINE_KEPT:-}" = "${WINEPREFIX:-} $dir" ]; then
        desktop_kept || { echo "Wine's desktop: the batch file that kept it has ended" >&2; return 1; }
        desktop_explorer || { echo "Wine's desktop: its explorer has ended, and no other runs it" >&2; return 1; }
        return 0
    fi
    printf '@echo kept >"%%~dp0desktop-kept"\r\n@set /p kept=\r\n' >"$dir/desktop-keep.bat"
    rm -f "$dir/desktop-kept" "$dir/desktop-up.reg" "$dir/desktop-keep"
    mkfifo "$dir/desktop-keep" || return 1
    # Often a session's first Wine command, which starts Wine's services: 99 s and 147 s in the
    # guest under double load, where others take 6 to 15 s.
    windows_paths 40 "$1" "$dir/desktop-keep.bat" "$dir/desktop-up.reg" || return 1
    # Opened for reading only, the pipe's open would wait for a writer and its read end when that
    # one does; opened for both, it is its own writer.
    WINEDEBUG=-all "$1" cmd /c "${WINDOWS[0]}" <>"$dir/desktop-keep" >/dev/null 2>>"$dir/desktop.err" &
    WINE_KEEPER_PID=$! WINE_KEPT_DIR=$dir WINE_EXPLORER_PID=
    within "$2" test -e "$dir/desktop-kept" ||
        { echo "Wine's desktop: the batch file that keeps it did not run within $2 s: $(tail -c 1000 "$dir/desktop.err")" >&2; return 1; }
    WINEDEBUG=-all "$1" 'C:\windows\system32\explorer.exe' /desktop regedit.exe /e "${WINDOWS[1]}" 'HKEY_CURRENT_USER\Environment' \
        </dev/null >/dev/null 2>>"$dir/desktop.err" &
    WINE_EXPLORER_PID=$!
    within "$2" test -e "$dir/desktop-up.reg" || {
        echo "Wine's desktop: its explorer did not run regedit within $2 s$(kill -0 "$WINE_EXPLORER_PID" 2>/dev/null || echo ", and had ended"): $(tail -c 1000 "$dir/desktop.err")" >&2
        return 1
    }
    desktop_kept || { echo "Wine's desktop: the batch file that keeps it ended" >&2; return 1; }
    desktop_explorer || { echo "Wine's desktop: its explorer ran regedit and ended, and no other explorer runs the desktop" >&2; return 1; }
    # Only a desktop seen made is taken again.
    WINE_KEPT="${WINEPREFIX:-} $dir"
    echo "wine: desktop: $((SECONDS - start)) s of $2" >&"$WINE_SAY"
}

# wine_desktop_end: lets Wine's desktop close (a line for the read that keeps it), and with it the
# session, once its programs have ended.
wine_desktop_end()
{
    local pipe
    if desktop_kept && exec {pipe}<>"$WINE_KEPT_DIR/desktop-keep"; then
        echo >&"$pipe"
        exec {pipe}>&-
    fi
    WINE_KEEPER_PID= WINE_KEPT= WINE_KEPT_DIR= WINE_EXPLORER_PID=
}
desktop_kept() { [ -n "${WINE_KEEPER_PID:-}" ] && kill -0 "$WINE_KEEPER_PID" 2>/dev/null; }
# desktop_explorer: whether an explorer runs Wine's desktop: the one started for it, or, where
# that one ended, Wine's own, started for another program that wanted a window first. Any of this
# user: the tests run one at a time.
desktop_explorer()
{
    [ -n "${WINE_EXPLORER_PID:-}" ] && kill -0 "$WINE_EXPLORER_PID" 2>/dev/null ||
        WINE_EXPLORER_PID=$(pgrep -u "$(id -u)" -o -f '^"?C:\\windows\\system32\\explorer\.exe"? /desktop')
}

# wine_cache: where the prefix made once is kept; its own folder, so that a guest can be given
# just that to write into.
wine_cache()
{
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/quillmark/wine"
}

# make_wine_prefix PROGRAM: makes a fresh $WINEPREFIX for this Windows program's Wine, with
# Windows' animations inside windows off. A new prefix takes Wine long (minutes under emulation)
# and talks about it, so the first one made is kept in the cache, keyed by Wine's version and by
# what is done to it here (the number: change it with that), and copied from there after.
make_wine_prefix()
{
    local wine cache copy said status
    wine=$(wine_for "$1")
    cache=$(wine_cache)
    copy=$cache/prefix-2-${WINEARCH:-win64}-$("$wine" --version | tr -c 'A-Za-z0-9.~+\n-' _)-$(id -un).tar
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    if [ -f "$copy" ]; then
        tar -xf "$copy" -C "$WINEPREFIX" && return 0
        echo "the cached Wine prefix $copy does not unpack; making a new one" >&2
        rm -rf "$WINEPREFIX"
    fi
    # A session's first command starts Wine's own wineboot --init, which sets a new prefix up, and
    # waits for it five minutes at most: emulated and under load it takes longer, and that command
    # then fails, the prefix half made. So its status is not judged; the set-up is, by what it
    # writes on the stderr it was given once it has run to its end, read after the session has
    # ended; then wineboot -i in a session of its own.
    said=$(mktemp)
    wine_bounded 90 "wineboot -i, starting the set-up" "$wine" wineboot -i 2>"$said" || true
    status=0
    wine_bounded 90 "wineserver -w, the set-up's end" wineserver -w || status=$?
    cat "$said" >&2
    grep -q '^wine: configuration in .* has been updated\.' "$said" ||
        { [ "$status" != 0 ] || echo "FAIL: Wine's set-up of the new prefix did not say it had run to its end" >&2; status=1; }
    rm -f "$said"
    [ "$status" = 0 ] && wine_bounded 90 "wineboot -i" "$wine" wineboot -i && no_client_area_animation "$wine" &&
        wine_bounded 30 "wineserver -w" wineserver -w || { echo "FAIL: no working Wine prefix made" >&2; return 1; }
    mkdir -p "$cache"
    tar -cf "$copy.$$" -C "$WINEPREFIX" . && mv "$copy.$$" "$copy"
}

# no_client_area_animation WINE: Windows' "Animate controls and elements inside windows" off, as
# users who want a calm screen have it: Qt's Windows style then draws the default button steady,
# where it pulses without end otherwise, and a picture of the window can settle. The setting is
# bit 1 of the fifth byte of UserPreferencesMask.
no_client_area_animation()
{
    local key='HKCU\Control Panel\Desktop' mask byte
    mask=$(wine_bounded 20 "wine reg query" "$1" reg query "$key" /v UserPreferencesMask | tr -d '\r' | awk '$1 == "UserPreferencesMask" {print $3}')
    [[ $mask =~ ^([0-9A-Fa-f]{8})([0-9A-Fa-f]{2})([0-9A-Fa-f]*)$ ]] ||
        { echo "Wine's UserPreferencesMask is '$mask', not the bytes expected" >&2; return 1; }
    byte=$(printf %02X $((16#${BASH_REMATCH[2]} & ~2)))
    wine_bounded 20 "wine reg add" "$1" reg add "$key" /v UserPreferencesMask /t REG_BINARY /d "${BASH_REMATCH[1]}$byte${BASH_REMATCH[3]}" /f >/dev/null
}

# keep_wine_session: keeps the Wine of $WINEPREFIX (its server and Windows' own services) running
# between the several Wine commands of one test: where Wine runs emulated, each command started
# alone starts them all anew, half a minute each. Until wineserver -k, or a minute (stretched where
# emulated) after its last program ended: a test killed before it could end the server, as by
# CTest's limit, leaves nothing of Wine behind for long.
keep_wine_session()
{
    wineserver -p$((60 * ${QUILLMARK_TIME_FACTOR:-1}))
}

# set_wine_dpi PROGRAM DPI: the display setting of Windows in $WINEPREFIX: 96 is 100%, 192 is 200%.
# For the programs started after it: in the same session (keep_wine_session), or in a new one once
# this one has ended (wineserver -w) and so written it.
set_wine_dpi()
{
    wine_bounded 20 "wine reg add" "$(wine_for "$1")" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$2" /f >/dev/null 2>&1
}
