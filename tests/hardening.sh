#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# Reads the built program and fails unless the hardening measures are in it: for an ELF program
# the five of Linux, read with readelf; for the Windows program the PE's own, read with objdump.
# Usage: hardening.sh PROGRAM COMPILE_COMMANDS_JSON [OBJDUMP MACHINE]
#   MACHINE: objdump's name of a Windows program's format: pei-i386 or pei-x86-64
set -uo pipefail
program=$1
commands=$2
failed=0
check()
{
    if [ "$2" = yes ]; then
        echo "ok:      $1"
    else
        echo "MISSING: $1" >&2
        failed=1
    fi
}
has() { grep -Eq "$1" <<<"$2" && echo yes || echo no; }

# A Windows GUI program for the machine given, with address randomisation and no-execute data,
# the stack protector in, and loading nothing but Qt, the MinGW runtime and Windows' own DLLs.
check_pe()
{
    local objdump=${1:-objdump} machine=${2:-pei-i386} headers imports dll unexpected=()
    headers=$("$objdump" -p "$program")
    # The format by objdump's name: file(1) words the processor differently from one release to
    # the next ("Intel 80386", "Intel i386").
    check "a Windows program, $machine: $("$objdump" -f "$program" | grep -o 'file format .*')" \
        "$(has "file format $machine\$" "$("$objdump" -f "$program")")"
    check "a program, not a DLL" \
        "$(sed -n '/^Characteristics/,/^$/p' <<<"$headers" | grep -Eq '^[[:space:]]+DLL$' && echo no || echo yes)"
    check "GUI subsystem, no console" "$(has '^Subsystem[[:space:]]+0+2[[:space:]]+\(Windows GUI\)' "$headers")"
    check "address randomisation (DYNAMIC_BASE)" "$(has '^[[:space:]]+(IMAGE_DLL_CHARACTERISTICS_)?DYNAMIC_BASE$' "$headers")"
    check "no-execute data (NX_COMPAT)" "$(has '^[[:space:]]+(IMAGE_DLL_CHARACTERISTICS_)?NX_COMPAT$' "$headers")"
    check "stack protector (-fstack-protector-strong)" "$(has '__stack_chk_(fail|guard)' "$headers")"
    imports=$(awk '/DLL Name:/ {print $3}' <<<"$headers")
    echo "imports: $(tr '\n' ' ' <<<"$imports")"
    for dll in $imports; do
        case ${dll,,} in
        qt5core.dll | qt5gui.dll | qt5widgets.dll) ;;
        libstdc++-6.dll | libgcc_s_dw2-1.dll | libgcc_s_seh-1.dll | libwinpthread-1.dll | libssp-0.dll) ;;
        kernel32.dll | msvcrt.dll | user32.dll | shell32.dll | gdi32.dll | advapi32.dll | ole32.dll) ;;
        *) unexpected+=("$dll") ;;
        esac
    done
    check "imports only Qt, the MinGW runtime and Windows (${unexpected[*]:-nothing else})" \
        "$([ ${#unexpected[@]} -eq 0 ] && echo yes || echo no)"
    check "compiled with -D_FORTIFY_SOURCE=2" \
        "$(grep -q -- '-D_FORTIFY_SOURCE=2 .*src/main.cpp' "$commands" && echo yes || echo no)"
    exit $failed
}
case $(file -b "$program") in
PE32*) check_pe "${3:-}" "${4:-}" ;;
esac

header=$(readelf -hW "$program")
dynamic=$(readelf -dW "$program")
segments=$(readelf -lW "$program")
imports=$(readelf --dyn-syms -W "$program" | awk '$7 == "UND" {print $8}')

check "position-independent executable" "$(has 'Type: +DYN' "$header")"
check "PIE flag" "$(has 'Flags:.* PIE' "$dynamic")"
check "RELRO segment (-z relro)" "$(has 'GNU_RELRO' "$segments")"
check "immediate binding (-z now)" "$(has 'BIND_NOW|Flags:.* NOW' "$dynamic")"
check "stack protector (-fstack-protector-strong)" "$(has '^__stack_chk_fail' "$imports")"

# Fortification shows as imports of the checked variants (__memcpy_chk, ...). Where the program
# makes no call that glibc can fortify there is nothing to show, so then it must at least have
# been compiled with it.
fortifiable='^(memcpy|memmove|mempcpy|memset|stpcpy|stpncpy|strcpy|strncpy|strcat|strncat|s?n?printf|v?f?printf|vs?n?printf|read|pread|recv|recvfrom|fgets|gets|realpath|getcwd|wc[a-z]*cpy|wc[a-z]*cat|poll|ppoll)@'
if grep -Eq '^__[a-z_]+_chk@' <<<"$imports"; then
    check "fortified libc calls (-D_FORTIFY_SOURCE=2)" yes
elif unfortified=$(grep -E "$fortifiable" <<<"$imports"); then
    echo "unfortified libc calls: $unfortified" >&2
    check "fortified libc calls (-D_FORTIFY_SOURCE=2)" no
else
    echo "note:    no fortifiable libc call in the binary; checking how it was compiled"
    check "compiled with -D_FORTIFY_SOURCE=2" \
        "$(grep -q -- '-D_FORTIFY_SOURCE=2 .*src/main.cpp' "$commands" && echo yes || echo no)"
fi
exit $failed
