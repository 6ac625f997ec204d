# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# Which Wine runs the Windows build, and whether it can here (tests/e2e/wine.py has the rest).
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

# wine_cache: where the prefix made once is kept; its own folder, so that a guest can be given
# just that to write into.
wine_cache()
{
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/quillmark/wine"
}
