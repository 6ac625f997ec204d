#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
#
# scripts/fresh leaves nothing behind, whether its command fails or it is stopped while the
# command runs: no mount, no process, no system; and it answers with the command's status.
# Usage: tests/fresh.sh [12|13]
set -uo pipefail
cd "$(dirname "$0")/.."
release=${1:-12}
fail()
{
    echo "FAIL [fresh]: $*" >&2
    exit 1
}
# The systems are made here, so that anything they leave is found.
TMPDIR=$(mktemp -d /var/tmp/quillmark-fresh-test.XXXXXX)
export TMPDIR
shm=
trap 'for dir in "$TMPDIR" ${shm:+"$shm"}; do grep -qF " $dir/" /proc/self/mountinfo || rm -rf "$dir"; done' EXIT

# cmdline PID: its command line, words spaced; nothing once it has gone.
cmdline() { tr '\0' ' ' 2>/dev/null <"/proc/$1/cmdline"; }

# in_systems [DIR]: the processes whose root is one of the systems made in DIR (TMPDIR).
in_systems()
{
    local pid dir=${1:-$TMPDIR}
    for pid in /proc/[0-9]*; do
        case $(readlink "$pid/root" 2>/dev/null) in
        "$dir"/*) echo "${pid#/proc/} $(cmdline "${pid#/proc/}")" ;;
        esac
    done
}

# nothing_left WHEN [DIR]: fails when a mount, a process or a file of the systems made in DIR
# (TMPDIR) is still there.
nothing_left()
{
    local mounts processes files dir=${2:-$TMPDIR}
    mounts=$(grep -F " $dir/" /proc/self/mountinfo | cut -d' ' -f5)
    [ -z "$mounts" ] || fail "$1: still mounted: $mounts"
    processes=$(in_systems "$dir")
    [ -z "$processes" ] || fail "$1: still running: $processes"
    files=$(ls -A "$dir")
    [ -z "$files" ] || fail "$1: left behind: $files"
}

# The command finds its mounts, /run/lock as a system has it, and a /var/tmp on a disk, into which
# it writes: nothing of that may be left either.
scripts/fresh "$release" bash -c 'findmnt -rn -o TARGET >/tmp/mounts; grep -qx /dev/pts /tmp/mounts && grep -qx /run /tmp/mounts &&
    [ "$(stat -c %a /run/lock)" = 1777 ] && [ "$(stat -f -c %T /var/tmp)" != tmpfs ] && mkdir /var/tmp/left && exit 3'
status=$?
[ "$status" = 3 ] || fail "a command that ended with status 3 (or found its mounts, /run/lock or a /var/tmp on disk missing) came back as $status"
nothing_left "after a command that failed"

# Where TMPDIR is in memory, the system's /var/tmp is on a disk all the same (in /var/tmp), and
# goes with the system: what the command writes there, under a name of this run's, too.
shm=$(mktemp -d /dev/shm/quillmark-fresh-test.XXXXXX) || fail "no folder in /dev/shm"
[ "$(stat -f -c %T "$shm")" = tmpfs ] || fail "/dev/shm is not in memory here"
TMPDIR=$shm scripts/fresh "$release" bash -c '[ "$(stat -f -c %T /var/tmp)" != tmpfs ] && mkdir "/var/tmp/$1"' fresh "${shm##*/}"
status=$?
[ "$status" = 0 ] || fail "with TMPDIR in memory, the system's /var/tmp was not on a disk (status $status)"
nothing_left "with TMPDIR in memory" "$shm"
! compgen -G "/var/tmp/quillmark-fresh-disk.*/${shm##*/}" >/dev/null ||
    fail "with TMPDIR in memory: left behind in /var/tmp: $(compgen -G "/var/tmp/quillmark-fresh-disk.*/${shm##*/}")"

# Stopped by SIGTERM, as CI stops what it started; SIGINT may be ignored by whatever started us,
# and then is for our children too. The command keeps starting processes, as one does whose step
# was killed and that goes on to its next: those started while the system is taken down end too.
# (Once the system is unmounted, their root is no longer under TMPDIR: they are found by name.)
# Several loops: a single one may be reached first by chance.
marker=quillmark-fresh-test-$$
# started: the marker's processes still running, wherever they are.
started()
{
    local pid
    for pid in /proc/[0-9]*; do
        [[ $(cmdline "${pid#/proc/}") != "$marker "* ]] || echo "${pid#/proc/}"
    done
}
# stop_started: after a failed stop, the loops that start them first, then what they started.
stop_started()
{
    local pid loops=()
    for pid in /proc/[0-9]*; do
        [[ $(cmdline "${pid#/proc/}") != *" $marker "* ]] || loops+=("${pid#/proc/}")
    done
    kill -9 "${loops[@]}" 2>/dev/null
    kill -9 $(started) 2>/dev/null
}
scripts/fresh "$release" bash -c 'for _ in 1 2 3 4 5 6 7 8; do
    (while :; do (exec -a "$0" sleep 600) & sleep 0.05; done) &
done; wait' "$marker" &
fresh=$!
for _ in $(seq 600); do
    [ -z "$(started)" ] || break
    kill -0 $fresh 2>/dev/null || fail "scripts/fresh ended before its command ran"
    sleep 0.5
done
[ -n "$(started)" ] || { kill -TERM $fresh; wait $fresh; stop_started; fail "the command did not start in 300 s"; }
kill -TERM $fresh
wait $fresh
status=$?
left=$(started)
[ -z "$left" ] || { stop_started; fail "after it was stopped, still running: $(echo $left | wc -w) processes it started, pids $(echo $left | head -c 200)"; }
[ "$status" = 143 ] || fail "stopped, it ended with status $status, not 143"
nothing_left "after it was stopped"
echo "PASS [fresh]: a failing command, one with TMPDIR in memory, and one stopped midway: nothing left any time"
