# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""Every way of closing ends the program with status 0 and nothing said."""
import time

import pytest

from conftest import NOTES


@pytest.mark.parametrize("how", ["ok", "exit", "esc", "wm"])
def test_close(program, config, how):
    """Each a new program, shown at its size first."""
    assert program.window.size() == config.size
    program.close(how)


def test_unknown_arguments(start):
    start(["--no-such-option", "-x", "stray"]).close("esc")


def test_closes(start, config, session):
    """Closed by the compositor again and again, each time a new program: Qt's Wayland client
    can hang in its own teardown once the window is gone, and the program must end every
    time all the same. A close that hangs is ended by the program's own guard 5 s after the
    window began to hide: those that took 4 s or more are counted."""
    if session.kind != "wayland":
        pytest.skip("X11: Qt's teardown there does not hang")
    late, slowest = 0, 0.0
    for i in range(config.closes):
        program = start()
        closed = time.monotonic()
        program.window.close()
        status = program.ended("the compositor, close %d" % (i + 1))
        took = time.monotonic() - closed
        slowest = max(slowest, took)
        late += took >= 4
        assert status == 0, "close %d ended the program with status %d" % (i + 1, status)
        assert program.own_stderr() == "", "start %d wrote to stderr: %s" % (i + 1, program.own_stderr())
    NOTES.append("closes: %d under %s, each with status 0; %d took 4 s or more to end; the slowest took %.0f ms"
                 % (config.closes, session.name, late, slowest * 1000))
