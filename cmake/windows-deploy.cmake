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
# alone is 21 MB of it). Stripping stamps a PE file with the time it gives.
set(runtime_dlls)
foreach(dll libstdc++-6.dll ${libgcc} libwinpthread-1.dll libssp-0.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE source OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${source}" OR NOT EXISTS "${source}")
        message(FATAL_ERROR "The compiler does not know where ${dll} is")
    endif()
    add_custom_command(OUTPUT runtime/${dll}
                       COMMAND ${CMAKE_COMMAND} -E make_directory runtime
                       COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QUILLMARK_EPOCH}
                               ${CMAKE_STRIP} --strip-unneeded -o runtime/${dll} ${source}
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

# The zip and the installer hold the folder that the install rules fill, its files of one time
# and one mode, in one order, and nothing of who made them (zip -X: no owner, no extra times).
set(QUILLMARK_PACKAGE quillmark-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME})
set(QUILLMARK_ZIP ${QUILLMARK_PACKAGE}.zip)
set(downloads ${QUILLMARK_ZIP})
# All in the folder package/ of the build.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(commands
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${QUILLMARK_PACKAGE} ../${QUILLMARK_ZIP}
    COMMAND sh -c "${CMAKE_COMMAND} --install .. --prefix ${CMAKE_BINARY_DIR}/package/${QUILLMARK_PACKAGE} >/dev/null"
    COMMAND chmod -R u=rwX,go=rX ${QUILLMARK_PACKAGE}
    COMMAND find ${QUILLMARK_PACKAGE} -exec touch -h -d @${QUILLMARK_EPOCH} {} +
    COMMAND sh -c "find ${QUILLMARK_PACKAGE} -type f | LC_ALL=C sort | TZ=UTC zip -X -D -q -9 -@ ../${QUILLMARK_ZIP}")

# The installer: that folder listed by wixl-heat and packed by wixl with packaging/quillmark.wxs.
# Left to themselves they would differ each build: wixl-heat names folders at random (numbered
# here, in their order), wixl stamps the summary with the time of day (it runs under faketime,
# the clock stopped at the sources' time) and takes new product and package codes (msibuild sets
# the package code afterwards; wixl does not take one). The product code is one of the version,
# a new version a new product, so that upgrades work; the package code one of the exact sources.
find_program(WIXL wixl)
find_program(WIXL_HEAT wixl-heat)
find_program(MSIBUILD msibuild)
find_program(FAKETIME faketime)
if(WIXL AND WIXL_HEAT AND MSIBUILD AND FAKETIME)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        set(msi_options -a x86 -D ProgramFiles=ProgramFilesFolder -D Win64=no)
        set(msi_platform Intel)
    else()
        set(msi_options -a x64 -D ProgramFiles=ProgramFiles64Folder -D Win64=yes)
        set(msi_platform x64)
    endif()
    set(upgrade_code 66929dbb-1129-487d-9a00-5a2ccc134d0b)
    string(UUID product_code NAMESPACE ${upgrade_code} NAME "product ${PROJECT_VERSION} ${CPACK_SYSTEM_NAME}"
           TYPE SHA1 UPPER)
    string(UUID package_code NAMESPACE ${upgrade_code}
           NAME "package ${PROJECT_VERSION} ${CPACK_SYSTEM_NAME} ${QUILLMARK_EPOCH}" TYPE SHA1 UPPER)
    set(QUILLMARK_MSI ${QUILLMARK_PACKAGE}.msi)
    list(APPEND downloads ${QUILLMARK_MSI})
    # wixl takes only paths relative to where it runs.
    file(RELATIVE_PATH msi_icon ${CMAKE_BINARY_DIR}/package ${QUILLMARK_ICO})
    set(number_folders [=[awk '/<Directory Id="dir/ { sub(/Id="dir[0-9A-F]+"/, "Id=\"dir" ++n "\"") } 1']=])
    list(APPEND commands
        COMMAND sh -c "find ${QUILLMARK_PACKAGE} -type f | LC_ALL=C sort | ${WIXL_HEAT} -p ${QUILLMARK_PACKAGE}/ --directory-ref INSTALLDIR --component-group Files --var var.SourceDir --win64 | ${number_folders} >files.wxs"
        COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${FAKETIME} -f ${QUILLMARK_EPOCH_DATE}
                ${WIXL} ${msi_options} -D Version=${PROJECT_VERSION}.0.0 -D UpgradeCode=${upgrade_code}
                -D ProductCode=${product_code} -D Icon=${msi_icon} -D SourceDir=${QUILLMARK_PACKAGE}
                -o ../${QUILLMARK_MSI} ${PROJECT_SOURCE_DIR}/packaging/quillmark.wxs files.wxs
        COMMAND ${MSIBUILD} ../${QUILLMARK_MSI} -s "Quillmark ${PROJECT_VERSION}.0.0" "Quillmark developers"
                "${msi_platform}$<SEMICOLON>1033" "{${package_code}}")
endif()

# One rule for both, so that no two rules fill the folder at once.
add_custom_command(OUTPUT ${downloads} ${commands}
    DEPENDS quillmark runtime-dlls $<TARGET_FILE:quillmark> ${runtime_dlls} ${QUILLMARK_ICO}
            ${PROJECT_SOURCE_DIR}/packaging/quillmark.wxs ${PROJECT_SOURCE_DIR}/packaging/copyright
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/package
    VERBATIM)
add_custom_target(downloads ALL DEPENDS ${downloads})
