# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""Every way of closing ends the program with status 0 and nothing said."""
import time

import pytest

from conftest import NOTES
import bounded
from program import EXITS, StillRunning


@pytest.mark.parametrize("how", ["ok", "exit", "esc", "wm"])
def test_close(program, config, how):
    """Each a new program, shown at its size first."""
    assert program.window.size() == config.size
    program.close(how)


def test_unknown_arguments(start):
    start(["--no-such-option", "-x", "stray"]).close("esc")


WAYS = ("esc", "wm", "ok", "exit")


def test_closes(native, start, config, session):
    """Closed again and again, by each way in turn, each time a new program: Qt's Wayland
    client can hang in its own teardown once the window is gone, and the program must end
    every time all the same. Its exit guard (armed on Wayland only) ends such a teardown 5 s
    after the window began to hide, and says so: those are counted. With the guard held off,
    a close that hangs is counted, the program killed, and the loop goes on; the test then
    fails."""
    closes = {how: 0 for how in WAYS}
    guarded = {how: 0 for how in WAYS}
    hung = {how: 0 for how in WAYS}
    slowest = 0.0
    for i in range(config.closes):
        how = WAYS[i % len(WAYS)]
        program = start()
        closed = time.monotonic()
        closes[how] += 1
        try:
            status = program.close(how, check=False)
        except StillRunning:
            if not config.hold_guard:
                raise
            hung[how] += 1
            EXITS["hung"] += program.client == "wayland"
            program.kill()
            continue
        slowest = max(slowest, time.monotonic() - closed)
        guarded[how] += program.guarded() is not None
        assert program.guarded() != "loop" or bounded.FACTOR > 1, \
            "close %d, by %s, did not end the event loop: the exit guard ended the program 5 s later" % (i + 1, how)
        assert status == 0, "close %d, by %s, ended the program with status %d" % (i + 1, how, status)
        assert program.own_stderr() == "", "start %d wrote to stderr: %s" % (i + 1, program.own_stderr())

    def each(counts):
        return ", ".join("%s %d" % (how, counts[how]) for how in WAYS)
    NOTES.append("closes: %d under %s (%s)%s; ended by the exit guard: %d (%s); hung: %d (%s); "
                 "the slowest that ended took %.0f ms"
                 % (config.closes, session.name, each(closes), ", the guard held off" if config.hold_guard else "",
                    sum(guarded.values()), each(guarded), sum(hung.values()), each(hung), slowest * 1000))
    assert not sum(hung.values()), "with the exit guard held off, %d of %d closes hung (%s)" % (
        sum(hung.values()), config.closes, each(hung))
