# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# The Windows zip: the program beside exactly what it loads (Qt's libraries, the platform and
# style plugins in their folders, the MinGW runtime) and the licences of all of it.
install(TARGETS quillmark RUNTIME DESTINATION .)
# Stripped and without a link time stamp once, by the linker, so that the zip and the installer
# ship the same bytes: strip at packing time would stamp each copy with its own time.
target_link_options(quillmark PRIVATE -s -Wl,--no-insert-timestamp)
set(CPACK_STRIP_FILES OFF)
install(FILES $<TARGET_FILE:Qt5::Core> $<TARGET_FILE:Qt5::Gui> $<TARGET_FILE:Qt5::Widgets>
        DESTINATION .)
install(FILES $<TARGET_FILE:Qt5::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES $<TARGET_FILE:Qt5::QWindowsVistaStylePlugin> DESTINATION styles)

# 32-bit GCC unwinds with DWARF tables, 64-bit with SEH: their libgcc differ.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(libgcc libgcc_s_dw2-1.dll)
    set(debian_arch i686)
    set(CPACK_SYSTEM_NAME win32)
else()
    set(libgcc libgcc_s_seh-1.dll)
    set(debian_arch x86-64)
    set(CPACK_SYSTEM_NAME win64)
endif()

# The compiler's runtime DLLs ship stripped: Debian's carry debugging information (libstdc++
# alone is 21 MB of it).
set(runtime_dlls)
foreach(dll libstdc++-6.dll ${libgcc} libwinpthread-1.dll libssp-0.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE source OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${source}" OR NOT EXISTS "${source}")
        message(FATAL_ERROR "The compiler does not know where ${dll} is")
    endif()
    add_custom_command(OUTPUT runtime/${dll}
                       COMMAND ${CMAKE_COMMAND} -E make_directory runtime
                       COMMAND ${CMAKE_STRIP} --strip-unneeded -o runtime/${dll} ${source}
                       DEPENDS ${source} VERBATIM)
    list(APPEND runtime_dlls ${CMAKE_CURRENT_BINARY_DIR}/runtime/${dll})
endforeach()
add_custom_target(runtime-dlls ALL DEPENDS ${runtime_dlls})
install(FILES ${runtime_dlls} DESTINATION .)

# Qt's prefix (the tests take Qt from there too) holds its licence and a note of the exact source
# and configuration it was built from (scripts/qt-windows writes both).
get_filename_component(QT_PREFIX "${Qt5_DIR}/../../.." ABSOLUTE)
install(FILES packaging/copyright DESTINATION licenses RENAME quillmark.txt)
install(FILES ${QT_PREFIX}/licenses/LGPL-3.0.txt ${QT_PREFIX}/licenses/GPL-3.0.txt
        DESTINATION licenses)
install(FILES ${QT_PREFIX}/licenses/SOURCE.txt DESTINATION licenses RENAME qt.txt)
# GCC's runtime (libstdc++, libgcc, libssp: GPL-3.0 with the runtime library exception) and
# winpthreads, as Debian ships them.
install(FILES /usr/share/doc/gcc-mingw-w64-${debian_arch}-posix-runtime/copyright
        DESTINATION licenses RENAME gcc-runtime.txt)
install(FILES /usr/share/doc/mingw-w64-${debian_arch}-dev/copyright
        DESTINATION licenses RENAME mingw-w64.txt)

set(CPACK_GENERATOR ZIP)

# The installer: the same install rules installed into a folder of their own, listed by
# wixl-heat, and packed by wixl with packaging/quillmark.wxs.
find_program(WIXL wixl)
find_program(WIXL_HEAT wixl-heat)
if(WIXL AND WIXL_HEAT)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(msi_options -a x86 -D ProgramFiles=ProgramFilesFolder -D Win64=no)
    else()
        set(msi_options -a x64 -D ProgramFiles=ProgramFiles64Folder -D Win64=yes)
    endif()
    set(QUILLMARK_MSI quillmark-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}.msi)
    # wixl takes only paths relative to where it runs.
    file(RELATIVE_PATH msi_icon ${CMAKE_BINARY_DIR}/msi ${QUILLMARK_ICO})
    add_custom_command(OUTPUT ${QUILLMARK_MSI}
        COMMAND ${CMAKE_COMMAND} -E rm -rf msi
        COMMAND sh -c "${CMAKE_COMMAND} --install . --prefix msi/files >/dev/null"
        COMMAND sh -c "cd msi && find files -type f | LC_ALL=C sort | ${WIXL_HEAT} -p files/ --directory-ref INSTALLDIR --component-group Files --var var.SourceDir --win64 >files.wxs"
        COMMAND ${CMAKE_COMMAND} -E chdir msi ${WIXL} ${msi_options} -D Version=${PROJECT_VERSION}.0.0
                -D Icon=${msi_icon} -D SourceDir=files -o ../${QUILLMARK_MSI}
                ${PROJECT_SOURCE_DIR}/packaging/quillmark.wxs files.wxs
        DEPENDS quillmark runtime-dlls $<TARGET_FILE:quillmark> ${runtime_dlls} ${QUILLMARK_ICO}
                ${PROJECT_SOURCE_DIR}/packaging/quillmark.wxs
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        VERBATIM)
    add_custom_target(msi ALL DEPENDS ${QUILLMARK_MSI})
endif()
