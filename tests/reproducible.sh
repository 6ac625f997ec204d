#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# Makes the downloads twice the way a user or a release makes them (scripts/package, with its
# options), from the same sources: in two folders of different names and depths, one in memory
# (/dev/shm, tmpfs) and one on a disk's file system (/var/tmp, or DISK_DIR), at different times.
# Fails unless the two are on file systems of different kinds (a directory's size is the file
# system's own, and a package must not depend on it), both made each of the FILEs (the program
# and every download, by their paths in the checkout), scripts/package named the same ones of
# them both times and no other, and each is byte-identical; where two differ, diffoscope says why.
# Usage: [DISK_DIR=DIR] reproducible.sh SOURCE_DIR FILE... [-- PACKAGE_OPTION...]
# Exits 77 (skipped) outside a git checkout, whose last commit gives every time the files hold.
set -uo pipefail
source=$1
shift
files=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do files+=("$1"); shift; done
[ $# -gt 0 ] && shift

fail()
{
    echo "FAIL [reproducible]: $*" >&2
    exit 1
}
git -C "$source" rev-parse --git-dir >/dev/null 2>&1 || { echo "SKIP: not a git checkout"; exit 77; }
[ ${#files[@]} -gt 0 ] || fail "no files named to compare"

memory=$(mktemp -d /dev/shm/reproducible.XXXXXX) || fail "no folder in /dev/shm"
trap 'rm -rf "$memory" ${disk:+"$disk"}' EXIT
disk=$(mktemp -d "${DISK_DIR:-/var/tmp}/reproducible.XXXXXX") || fail "no folder in ${DISK_DIR:-/var/tmp}"
trees=("$memory/one" "$disk/second/tree")
kinds=()
for tree in "${trees[@]}"; do
    mkdir -p "$tree"
    kinds+=("$(stat -f -c %T "$tree")")
    echo "where: tree $tree on $(stat -f -c '%T (block size %S)' "$tree")"
done
[ "${kinds[0]}" = tmpfs ] || fail "${trees[0]} is on ${kinds[0]}, not in memory (tmpfs)"
[ "${kinds[1]}" != tmpfs ] ||
    fail "${trees[1]} is in memory too: both trees on tmpfs cannot show what the file system leaves in a package; set DISK_DIR to a folder on a disk"
for tree in "${trees[@]}"; do
    # The checkout's history, for the time of its last commit, and its files as they are now
    # (those deleted but not yet committed so, not).
    git clone -q --no-checkout "$source" "$tree" || fail "could not clone $source"
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
        grep -z -v -x -F -f <(git ls-files -z --deleted | tr '\0' '\n') |
        xargs -0 -r cp --parents -t "$tree") 2>"$tree.copy" ||
        fail "could not copy the checkout's files into $tree: $(head -n 5 "$tree.copy")"
    # scripts/package names what it made; the rest of the build stays beside it.
    (cd "$tree" && scripts/package "$@") >"$tree.made" 2>"$tree.log" ||
        fail "scripts/package $* in $tree failed: $(tail -n 20 "$tree.log")"
    while read -r made; do
        [[ " ${files[*]} " == *" $made "* ]] || fail "scripts/package $* in $tree made $made, which is not among: ${files[*]}"
    done <"$tree.made"
done
cmp -s "${trees[0]}.made" "${trees[1]}.made" ||
    fail "scripts/package $* named $(paste -sd ' ' "${trees[0]}.made") in one tree, $(paste -sd ' ' "${trees[1]}.made") in the other"

differ=0
for file in "${files[@]}"; do
    a=${trees[0]}/$file
    b=${trees[1]}/$file
    [ -f "$a" ] && [ -f "$b" ] || fail "$file was not made"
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
