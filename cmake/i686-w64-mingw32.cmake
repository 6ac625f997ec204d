# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# Cross-builds for 32-bit Windows, the program's first target.
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TOOLCHAIN_WINE wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
