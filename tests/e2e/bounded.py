# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""Every external command and every wait of the suite, each with a limit.

The limits are what a plain build on an idle machine needs, with room; where the program runs
emulated or sanitized, the time factor (--time-factor) stretches all of them alike.
"""
import subprocess
import time

import pytest

FACTOR = 1
# When the run's own limit is up (monotonic), less a margin to say why and clean up: no wait
# goes past it, so that a run out of time still reports, where CTest would kill it silently.
DEADLINE = None


def stretched(seconds):
    return seconds * FACTOR


def _said(output):
    if output is None:
        return ""
    if isinstance(output, bytes):
        output = output.decode(errors="replace")
    output = output.strip()
    return output[-2000:]


def left(seconds):
    """SECONDS, or what is left of the run's time if that is less (at least a second)."""
    if DEADLINE is None:
        return seconds
    return max(1, min(seconds, DEADLINE - time.monotonic()))


def run(args, seconds=10, check=True, text=True, **kwargs):
    """Runs a command to its end, within its stretched limit; fails the test, naming the
    command and what it printed, when it runs out of time or (with check) ends badly. Its
    output is kept unless the caller sends it elsewhere (a daemon it starts would hold a pipe
    open)."""
    limit = left(stretched(seconds))
    kwargs.setdefault("stdin", subprocess.DEVNULL)
    if "stdout" not in kwargs:
        kwargs.update(stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        done = subprocess.run(args, timeout=limit, text=text, **kwargs)
    except subprocess.TimeoutExpired as expired:
        pytest.fail("%s did not end within %s s; it printed: %s"
                    % (_shown(args), limit, _said(expired.stdout) + _said(expired.stderr)),
                    pytrace=False)
    if check and done.returncode != 0:
        pytest.fail("%s ended with status %d: %s"
                    % (_shown(args), done.returncode, _said(done.stdout) + _said(done.stderr)),
                    pytrace=False)
    return done


def output(args, seconds=10, **kwargs):
    return run(args, seconds, **kwargs).stdout


def _shown(args):
    return "'" + " ".join(str(a) for a in args) + "'"


class Waiter:
    """Waits for a condition, checked again after each event that may change it.

    pump(seconds) hands the time to whatever delivers those events (the accessibility bus'
    main loop), and returns at the latest after that many seconds; without one, waits that
    long. A condition may run commands, each bounded by run: a wait may overrun its own limit
    by one such command, never the run's."""

    def __init__(self):
        self.pump = time.sleep

    def until(self, condition, what, seconds=10, said=None):
        deadline = time.monotonic() + left(stretched(seconds))
        while True:
            value = condition()
            if value:
                return value
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                detail = said() if said else ""
                out = "" if left(stretched(seconds)) > 1 else " (the run's time is up)"
                pytest.fail("%s: not within %s s%s%s" % (what, stretched(seconds), out,
                                                         "; " + detail if detail else ""),
                            pytrace=False)
            # Emulated, each look takes the one processor from the program waited for.
            self.pump(min(remaining, stretched(0.05)))


waiter = Waiter()


def until(condition, what, seconds=10, said=None):
    return waiter.until(condition, what, seconds, said)
