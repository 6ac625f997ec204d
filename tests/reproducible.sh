#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# Builds the same sources twice, in two folders of different names and depths, at different
# times, with SOURCE_DATE_EPOCH from the last commit, and fails unless the two programs and what a
# user downloads of them (the Debian package; for Windows, given the cross-build's CMake options,
# the zip and the installer) are byte-identical; where they differ, diffoscope says why.
# Usage: reproducible.sh SOURCE_DIR [CMAKE_OPTION...]
# Exits 77 (skipped) outside a git checkout, which has no last commit to take the date from.
set -uo pipefail
source=$1
shift

fail()
{
    echo "FAIL [reproducible]: $*" >&2
    exit 1
}
git -C "$source" rev-parse --git-dir >/dev/null 2>&1 || { echo "SKIP: not a git checkout"; exit 77; }
SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct)
export SOURCE_DATE_EPOCH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trees=("$work/one" "$work/second/tree")
for tree in "${trees[@]}"; do
    mkdir -p "$tree"
    # The files of the checkout as they are now, without any build folders.
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 cp --parents -t "$tree" 2>/dev/null)
    {
        cmake -S "$tree" -B "$tree/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@" &&
            cmake --build "$tree/build" --parallel "$(nproc)" &&
            if [ $# = 0 ]; then (cd "$tree/build" && cpack -G DEB); fi
    } >"$work/log" 2>&1 || fail "building in $tree failed: $(tail -n 20 "$work/log")"
done

differ=0
# The Windows build makes its zip and installer itself.
files=$(cd "${trees[0]}/build" && ls quillmark quillmark_*.deb quillmark.exe quillmark-*.zip quillmark-*.msi 2>/dev/null)
expected=(2 "the program and a Debian package")
[ $# = 0 ] || expected=(3 "the exe, a zip and an installer")
[ "$(wc -w <<<"$files")" = "${expected[0]}" ] || fail "the build made not ${expected[1]} but: $(echo $files)"
for file in $files; do
    a=${trees[0]}/build/$file
    b=${trees[1]}/build/$file
    [ -f "$a" ] && [ -f "$b" ] || fail "$file was not built"
    sum_a=$(sha256sum <"$a" | cut -d' ' -f1)
    sum_b=$(sha256sum <"$b" | cut -d' ' -f1)
    if [ "$sum_a" = "$sum_b" ]; then
        echo "identical: $file, sha256 $sum_a"
    else
        echo "DIFFERENT: $file, sha256 $sum_a and $sum_b" >&2
        if command -v diffoscope >/dev/null; then
            diffoscope --text - "$a" "$b" | head -n 200 >&2
        else
            echo "(diffoscope would say where)" >&2
        fi
        differ=1
    fi
done
[ $differ = 0 ] || fail "two builds of the same sources differ"
