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
# qemu names the processors as the GNU triplet's first part does (aarch64, riscv64).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${deb_GNU_CPU})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QUILLMARK_DEB_ARCH})
