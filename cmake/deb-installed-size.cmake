# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# Run by CPack once it has made the Debian package: sets the package's Installed-Size as Debian's
# own tools compute it (dpkg-gencontrol, deb-substvars(5)): each regular file and symbolic link
# its size in KiB, rounded up, and 1 for every other entry, directories among them. CPack adds up
# the sizes of the staged entries, directories too, whose size is the file system's own (4 KiB
# each on ext4, far less on tmpfs): the same package built on another file system differed in
# that field alone.

foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT deb MATCHES "\\.deb$")
        continue()
    endif()
    execute_process(COMMAND dpkg-deb --contents ${deb} OUTPUT_VARIABLE contents COMMAND_ERROR_IS_FATAL ANY)
    set(size 0)
    string(REPLACE "\n" ";" entries "${contents}")
    foreach(entry IN LISTS entries)
        if(entry MATCHES "^-[^ ]* +[^ ]+ +([0-9]+) ")
            math(EXPR size "${size} + (${CMAKE_MATCH_1} + 1023) / 1024")
        elseif(entry MATCHES "^l.* -> (.*)$")
            string(LENGTH "${CMAKE_MATCH_1}" length)
            math(EXPR size "${size} + (${length} + 1023) / 1024")
        elseif(NOT entry STREQUAL "")
            math(EXPR size "${size} + 1")
        endif()
    endforeach()

    # The control member again, with that field changed, packed as deterministically as CPack
    # packs it.
    set(work ${deb}.control)
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work}/tree)
    execute_process(COMMAND ar x ${deb} control.tar.gz WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND tar -xzf ../control.tar.gz WORKING_DIRECTORY ${work}/tree COMMAND_ERROR_IS_FATAL ANY)
    file(READ ${work}/tree/control control)
    if(NOT control MATCHES "\nInstalled-Size: [0-9]+\n")
        message(FATAL_ERROR "${deb}: its control file has no Installed-Size")
    endif()
    string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${size}\n" control "${control}")
    file(WRITE ${work}/tree/control "${control}")
    file(GLOB members RELATIVE ${work}/tree ${work}/tree/*)
    list(TRANSFORM members PREPEND ./)
    execute_process(COMMAND tar --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
                                --mode=u=rw,go=r --mtime=@$ENV{SOURCE_DATE_EPOCH} -cf ../control.tar ${members}
                    WORKING_DIRECTORY ${work}/tree COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND gzip -n -9 -f control.tar WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
    # Deterministic (D): no time, owner or mode of this machine in the member's header.
    execute_process(COMMAND ar rD ${deb} control.tar.gz WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${work})
endforeach()
