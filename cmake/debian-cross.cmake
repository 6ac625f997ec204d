# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# Cross-builds for another Debian architecture (QUILLMARK_DEB_ARCH: arm64, riscv64, ...) with
# Debian's own cross compiler and that architecture's libraries, Qt's among them, installed
# beside this machine's own (multiarch): no Qt to build. Qt's tools (moc, rcc, uic) are this
# machine's. The tests run the programs under qemu's user-mode emulation.

set(QUILLMARK_DEB_ARCH "" CACHE STRING "The Debian architecture to build for")
# CMake's test builds read this file too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLMARK_DEB_ARCH)
if(NOT QUILLMARK_DEB_ARCH)
    message(FATAL_ERROR "cmake/debian-cross.cmake: say which architecture, e.g. -DQUILLMARK_DEB_ARCH=arm64")
endif()

# The architectures of Debian's releases that qemu's user-mode emulation runs, and its program
# for each: qemu names the processor its own way (i386, not i686; ppc64le, not powerpc64le).
set(qemu_arm64 aarch64)
set(qemu_armhf arm)
set(qemu_armel arm)
set(qemu_i386 i386)
set(qemu_mips64el mips64el)
set(qemu_mipsel mipsel)
set(qemu_ppc64el ppc64le)
set(qemu_riscv64 riscv64)
set(qemu_s390x s390x)
if(NOT qemu_${QUILLMARK_DEB_ARCH})
    message(FATAL_ERROR "no cross-build for ${QUILLMARK_DEB_ARCH}: one of arm64, armhf, armel, i386, "
                        "mips64el, mipsel, ppc64el, riscv64, s390x, which qemu can run")
endif()
set(QUILLMARK_EMULATOR qemu-${qemu_${QUILLMARK_DEB_ARCH}})
# Run as a script (cmake -P), it names the emulator, or refuses the architecture, and no more.
if(CMAKE_SCRIPT_MODE_FILE)
    message(NOTICE ${QUILLMARK_EMULATOR})
    return()
endif()

foreach(variable GNU_TYPE MULTIARCH GNU_CPU)
    execute_process(COMMAND dpkg-architecture -a${QUILLMARK_DEB_ARCH} -qDEB_HOST_${variable}
                    OUTPUT_VARIABLE deb_${variable} OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                    RESULT_VARIABLE failed)
    if(failed OR NOT deb_${variable})
        message(FATAL_ERROR "dpkg-architecture knows no architecture ${QUILLMARK_DEB_ARCH}")
    endif()
endforeach()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${deb_GNU_CPU})
set(CMAKE_C_COMPILER ${deb_GNU_TYPE}-gcc)
set(CMAKE_CXX_COMPILER ${deb_GNU_TYPE}-g++)
# Where find_package and find_library look first: /usr/lib/<multiarch>.
set(CMAKE_LIBRARY_ARCHITECTURE ${deb_MULTIARCH})
set(PKG_CONFIG_EXECUTABLE ${deb_GNU_TYPE}-pkg-config)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLMARK_EMULATOR})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUILLMARK_DEB_ARCH})
