# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# What the two Windows toolchains share: Debian's mingw-w64 compilers for TOOLCHAIN_PREFIX, and
# TOOLCHAIN_WINE to run what they built (the tests). Qt for Windows is found through CMAKE_PREFIX_PATH.
set(CMAKE_SYSTEM_NAME Windows)

# The posix-threads variant: Qt's threading needs std::thread and friends.
set(CMAKE_C_COMPILER ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)

# Libraries, headers and packages only from the target's world; programs (moc, wine) from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_CROSSCOMPILING_EMULATOR ${TOOLCHAIN_WINE})
