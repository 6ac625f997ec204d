# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# Cross-builds for 64-bit Windows: the build that Wine runs where the machine cannot run 32-bit
# code at all.
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TOOLCHAIN_WINE /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
