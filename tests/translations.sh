#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# Extracts the translatable strings from the sources the usual way, with lupdate, and fails
# unless they are exactly the nine labels, in the dialog's context: neither the title nor the
# sample text.
# Usage: translations.sh LUPDATE SOURCE_DIR TS_FILE
set -uo pipefail
lupdate=$1
sources=$2
ts=$3

rm -f "$ts"
"$lupdate" -silent -locations none -no-obsolete "$sources" -ts "$ts" ||
    { echo "FAIL [translations]: lupdate failed" >&2; exit 1; }
# One "context: text" line for each message.
found=$(awk '/<name>/ {gsub(/.*<name>|<\/name>.*/, ""); context = $0}
             /<source>/ {gsub(/.*<source>|<\/source>.*/, ""); print context ": " $0}' "$ts")
expected=$(printf 'QWDlgManual: %s\n' 粗体 斜体 下划线 黑色 红色 蓝色 "确 定" "清 除" "退 出")
if [ "$found" != "$expected" ]; then
    echo "FAIL [translations]: lupdate extracted" >&2
    echo "$found" >&2
    echo "instead of" >&2
    echo "$expected" >&2
    exit 1
fi
echo "the nine labels, and nothing else, are in $ts"
