# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# What a Windows user sees of the exe itself: its icon (Explorer, the title bar, the task bar),
# its name, version and publisher (Properties > Details), and a manifest that runs it as the user
# who started it, on the Windows versions it was written for. One icon for every platform: the
# SVG, drawn at the sizes Windows asks for.
find_program(RSVG_CONVERT rsvg-convert)
find_program(ICOTOOL icotool)
if(NOT RSVG_CONVERT OR NOT ICOTOOL)
    message(WARNING "Without rsvg-convert and icotool the exe gets no icon, version or manifest")
    return()
endif()
enable_language(RC)

set(svg ${PROJECT_SOURCE_DIR}/packaging/${QUILLMARK_ID}.svg)
set(pngs)
set(icotool_args)
foreach(size 16 24 32 48 64 256)
    add_custom_command(OUTPUT icon/${size}.png
                       COMMAND ${CMAKE_COMMAND} -E make_directory icon
                       COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o icon/${size}.png ${svg}
                       DEPENDS ${svg} VERBATIM)
    # The largest is stored as PNG, as Windows expects it.
    if(size EQUAL 256)
        list(APPEND icotool_args -r)
    endif()
    list(APPEND icotool_args icon/${size}.png)
    list(APPEND pngs icon/${size}.png)
endforeach()
set(QUILLMARK_ICO ${CMAKE_CURRENT_BINARY_DIR}/quillmark.ico)
add_custom_command(OUTPUT quillmark.ico
                   COMMAND ${ICOTOOL} -c -o quillmark.ico ${icotool_args}
                   DEPENDS ${svg} ${pngs} VERBATIM)

set(QUILLMARK_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/quillmark.manifest)
configure_file(packaging/quillmark.manifest.in quillmark.manifest @ONLY)
configure_file(packaging/quillmark.rc.in quillmark.rc @ONLY)
target_sources(quillmark PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/quillmark.rc)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/quillmark.rc PROPERTIES
                            OBJECT_DEPENDS "${QUILLMARK_ICO};${QUILLMARK_MANIFEST}")
