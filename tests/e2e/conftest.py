# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""The end-to-end suite's options, its session and program fixtures, and what a run and a
failing test report. Everything that differs from run to run is an option here, read once."""
import dataclasses
import os
import pathlib
import shlex
import signal
import subprocess
import time

import pytest

import bounded
import desktops
import sessions
import wine
from program import EXITS, SIZE, Accessibility, Program, dump, save

SESSIONS = ("x11", "sway", "labwc", "labwc-desktop", "gnome", "kde", "wine")


def pytest_addoption(parser):
    group = parser.getgroup("quillmark", "Quillmark's end-to-end run")
    group.addoption("--program", help="the program under test (default: build/quillmark)")
    group.addoption("--session", choices=SESSIONS, default="x11",
                    help="x11: Xvfb and openbox; sway or labwc: a headless Wayland compositor, "
                         "the program its native client; labwc-desktop: labwc with XWayland, the "
                         "program started as Raspberry Pi OS's desktop starts it; gnome, kde: "
                         "GNOME's gnome-shell or KDE Plasma's kwin, the program started as each "
                         "desktop starts it; wine: the "
                         "Windows program under Wine on Xvfb and openbox (default: x11)")
    group.addoption("--launcher", default="",
                    help="the command the program runs under, such as an emulator")
    group.addoption("--time-factor", type=int, default=1,
                    help="how many times slower the program runs here (emulated, sanitized): "
                         "every limit stretches by it")
    group.addoption("--scale", type=int, default=1,
                    help="the toolkit's own scale factor for the program (QT_SCALE_FACTOR)")
    group.addoption("--xft-dpi", type=int, help="the desktop's font resolution (Xft.dpi), X11")
    group.addoption("--font-dpi", type=int, help="the toolkit's font resolution (QT_FONT_DPI)")
    group.addoption("--xwayland", action="store_true",
                    help="gnome, kde: the program forced through the desktop's XWayland "
                         "(QT_QPA_PLATFORM=xcb)")
    group.addoption("--expect-client", choices=("x11", "wayland"),
                    help="labwc-desktop: which client the program must be")
    group.addoption("--closes", type=int, default=25,
                    help="how many times the closes loop closes a new program")
    group.addoption("--leak-check", action="store_true",
                    help="the program checks for leaks as it exits (the sanitizers): a close that "
                         "the exit guard ended, skipping that, fails")
    group.addoption("--hold-guard", action="store_true",
                    help="start the program with SIGALRM blocked, so that its exit guard never "
                         "fires: a teardown that hangs stays (the closes loop counts those)")
    group.addoption("--memcheck", metavar="SUPPRESSIONS",
                    help="run the memcheck module: the program under valgrind, with these "
                         "suppressions")
    group.addoption("--wine-prefix", help="wine: the Wine prefix to run in, made where missing")
    group.addoption("--wine-new-prefix", action="store_true",
                    help="wine: make the prefix anew (from the cached copy) for this run, and remove it after")
    group.addoption("--wine-dpi", type=int, help="wine: Windows' display setting (96 is 100%%)")
    group.addoption("--msi", help="wine: run the installer's module on this MSI")
    group.addoption("--picture", action="append", metavar="FILE",
                    help="run the pictures' module: a picture of the window as it starts")
    group.addoption("--styled-picture", action="append", metavar="FILE",
                    help="run the pictures' module: a picture of the window styled")
    group.addoption("--report-dir", help="where failing tests leave their pictures")
    group.addoption("--time-limit", type=int,
                    help="the run's own limit in seconds (CTest's): no wait goes past it")


@dataclasses.dataclass
class Config:
    program: str
    session: str
    launcher: list
    scale: int
    xft_dpi: int
    font_dpi: int
    expect_client: str
    xwayland: bool
    closes: int
    leak_check: bool
    hold_guard: bool
    memcheck: str
    wine_prefix: pathlib.Path
    wine_new_prefix: bool
    wine_dpi: int
    msi: str
    report_dir: pathlib.Path
    program_env: dict

    @property
    def size(self):
        return (round(SIZE[0] * self.scale), round(SIZE[1] * self.scale))


def pytest_configure(config):
    option = config.option
    root = pathlib.Path(__file__).resolve().parents[2]
    # Scaled by the toolkit, everything on screen grows by the factor, and so do the positions.
    scale = option.scale
    program_env = {}
    if option.scale != 1:
        program_env["QT_SCALE_FACTOR"] = str(option.scale)
    for dpi in (option.xft_dpi, option.font_dpi):
        if dpi:
            scale *= dpi // 96
    if option.font_dpi:
        program_env["QT_FONT_DPI"] = str(option.font_dpi)
    # Windows scales the whole window by its display setting, 125% too.
    if option.wine_dpi:
        scale = option.wine_dpi / 96
    # Stopped (by CTest, by hand), the run still ends its sessions and says what it had.
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    bounded.FACTOR = option.time_factor
    if option.time_limit:
        bounded.DEADLINE = time.monotonic() + option.time_limit - bounded.stretched(20)
    config.stash[CONFIG] = Config(
        program=str(pathlib.Path(option.program or root / "build" / "quillmark").resolve()),
        session=option.session, launcher=shlex.split(option.launcher), scale=scale,
        xft_dpi=option.xft_dpi, font_dpi=option.font_dpi, expect_client=option.expect_client,
        xwayland=option.xwayland,
        closes=option.closes, leak_check=option.leak_check, hold_guard=option.hold_guard,
        memcheck=option.memcheck and str(pathlib.Path(option.memcheck).resolve()),
        wine_prefix=pathlib.Path(option.wine_prefix or root / "build" / "wine").resolve(),
        wine_new_prefix=option.wine_new_prefix, wine_dpi=option.wine_dpi,
        msi=option.msi and str(pathlib.Path(option.msi).resolve()),
        report_dir=pathlib.Path(option.report_dir or root / "build" / "e2e-report"),
        program_env=program_env)


CONFIG = pytest.StashKey()


def pytest_sessionstart(session):
    c = session.config.stash[CONFIG]
    if c.session == "wine" and not wine.can_run(c.program):
        # As CTest counts a test that cannot run here: skipped.
        pytest.exit("SKIP: Wine cannot run a %d-bit program here" % wine.bits(c.program), returncode=77)


def pytest_ignore_collect(collection_path, config):
    option = config.option
    if collection_path.name == "test_memcheck.py" and not option.memcheck:
        return True
    if collection_path.name == "test_pictures.py" and not (option.picture or option.styled_picture):
        return True
    if collection_path.name == "test_windows_msi.py" and not option.msi:
        return True
    if collection_path.name == "test_windows_zip.py" and option.session != "wine":
        return True
    return None


@pytest.fixture(scope="session")
def config(pytestconfig):
    return pytestconfig.stash[CONFIG]


def big_and_small(config):
    """The sizes the window case asks for: larger, but within sway's 1024 x 768 screen and
    the part of labwc's that its window is looked for in; and smaller."""
    width, height = config.size
    return (min(width + 200, 1024), min(height + 160, 768)), (width // 2, height // 2)


def make_session(config):
    if config.session == "wine":
        return wine.Session(config.scale, config.program, config.wine_prefix,
                            new_prefix=config.wine_new_prefix, dpi=config.wine_dpi)
    if config.session == "x11":
        return sessions.X11(config.scale, xft_dpi=config.xft_dpi)
    if config.session == "sway":
        return sessions.Sway(config.scale)
    if config.session == "gnome":
        return desktops.Gnome(config.scale, xwayland=config.xwayland)
    if config.session == "kde":
        return desktops.Plasma(config.scale, xwayland=config.xwayland)
    big, small = big_and_small(config)
    return sessions.Labwc(config.scale, sizes=(big, small, config.size),
                          desktop=config.session == "labwc-desktop")


SEEN = {}
# What passing tests measured, said at the end of the run.
NOTES = []


@pytest.fixture(scope="session")
def session(config):
    started = make_session(config)
    try:
        started.start()
        SEEN["display"] = started.describe()
        if config.session == "wine":
            SEEN.update(wine.where(config.program))
        yield started
    finally:
        started.stop()


@pytest.fixture(scope="session")
def a11y(session, config):
    # Its processes are the session's, and end with it. Wine brings none.
    return None if config.session == "wine" else Accessibility(session)


# Asked for before the program, so that a test they skip starts none.
@pytest.fixture
def tree(config):
    """For the tests that read what only the accessibility tree tells."""
    if config.session == "wine":
        pytest.skip("Wine brings no accessibility tree: what this test reads is not there")


@pytest.fixture
def native(config):
    """For the tests of what the Linux program has and the Windows one does not: a platform
    plugin of Qt's own, a desktop entry."""
    if config.session == "wine":
        pytest.skip("Wine: the Windows program has neither a Linux platform plugin nor a desktop entry")


@pytest.fixture
def start(request, config, session, a11y, tmp_path):
    """Starts the program (with the arguments given) and waits for its window; what it left
    is reported when the test fails, and it does not outlive the test."""
    started = request.node.started = []

    kind = wine.WineProgram if config.session == "wine" else Program

    def starter(args=(), env=None, launcher=(), program=None):
        program = kind(dataclasses.replace(config, program_env=dict(config.program_env, **(env or {})),
                                           launcher=list(launcher) + config.launcher,
                                           program=program or config.program),
                          session, a11y, tmp_path)
        started.append(program)
        program.start(args)
        loaded = program.loaded()
        if loaded:
            SEEN.setdefault("Qt", loaded)
        if config.launcher:
            SEEN.setdefault("emulator", emulator(config.launcher))
        return program

    yield starter
    # Every one, whatever the first one's end raised.
    errors = []
    for program in started:
        try:
            program.kill()
        except (Exception, pytest.fail.Exception) as error:
            errors.append(error)
    if errors:
        raise errors[0]


@pytest.fixture
def program(start):
    return start()


def emulator(launcher):
    try:
        return subprocess.run(launcher[:1] + ["--version"], capture_output=True, text=True,
                              timeout=bounded.stretched(10)).stdout.splitlines()[0]
    except (OSError, subprocess.TimeoutExpired, IndexError):
        return launcher[0]


def tell_failure(item, report, config, program):
    """What a failing test saw, each a section of its report: the program's stderr, where it
    waits, its accessible tree and a picture of its window."""
    def add(title, text):
        report.sections.append((title, text))
    add("the program's stderr", program.said())
    if program.process and program.process.poll() is None:
        # Under Wine the process is the batch file's waiter, not the program.
        add("where it was", where_stuck(program.process.pid) if program.tree else "(not told under Wine)")
    try:
        if program.app is not None:
            add("its accessible tree", "\n".join(dump(program.app)))
    except Exception as error:
        add("its accessible tree", "(not read: %s)" % error)
    try:
        folder = config.report_dir
        folder.mkdir(parents=True, exist_ok=True)
        if program.window is not None and program.process.poll() is None:
            path = save(program.picture(), folder / (item.name + ".png"))
            add("its window", "a picture: %s" % path)
        else:
            path = save(program.session.screen(), folder / (item.name + ".screen.png"))
            add("its window", "none (%s); a picture of the screen: %s" % (
                "not found" if program.window is None else "it has ended", path))
    except (Exception, pytest.fail.Exception) as error:
        add("its window", "(no picture: %s)" % error)


def where_stuck(pid):
    """The process's state and, where gdb is installed, where each of its threads waits."""
    status = pathlib.Path("/proc/%d/status" % pid)
    lines = [line for line in status.read_text().splitlines()
             if line.startswith(("State", "SigPnd", "ShdPnd", "SigBlk", "SigCgt"))] if status.exists() else []
    try:
        traced = subprocess.run(["gdb", "-p", str(pid), "-batch", "-ex",
                                 "thread apply all -ascending bt 30"], capture_output=True,
                                text=True, timeout=bounded.stretched(30))
        lines += [line for line in traced.stdout.splitlines() if line.startswith(("#", "Thread"))]
    except FileNotFoundError:
        lines.append("(no threads told: gdb is not installed here)")
    except subprocess.TimeoutExpired:
        # gdb may leave the program stopped.
        os.kill(pid, signal.SIGCONT)
        lines.append("(gdb ran out of time)")
    return "\n".join(lines)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    started = getattr(item, "started", None)
    # While the program and its session are still there; the last one started, where a test
    # starts several, is the one it failed on.
    if report.failed and report.when in ("setup", "call") and started:
        try:
            tell_failure(item, report, item.config.stash[CONFIG], started[-1])
        except Exception as error:
            report.sections.append(("what it saw", "(not told: %r)" % error))


def pytest_report_header(config):
    c = config.stash[CONFIG]
    lines = ["quillmark: %s in session %s%s, scale %g, time factor %d" % (
        c.program, c.session, " under " + " ".join(c.launcher) if c.launcher else "", c.scale,
        bounded.FACTOR)]
    return lines


def pytest_terminal_summary(terminalreporter):
    # What the run judged, in the lines scripts/test gathers from every test's output.
    for what in ("display", "Qt", "Wine", "emulator"):
        if what in SEEN:
            terminalreporter.write_line("where: %s: %s" % (what, SEEN[what]))
    c = terminalreporter.config.stash[CONFIG]
    if EXITS["closes"] or EXITS["hung"]:
        if c.hold_guard:
            said = "held off, %d of %d closes hung" % (EXITS["hung"], EXITS["closes"] + EXITS["hung"])
        else:
            said = "ended %d of %d closes (%d in Qt's teardown, %d before the event loop returned)" % (
                EXITS["teardown"] + EXITS["loop"], EXITS["closes"], EXITS["teardown"], EXITS["loop"])
        terminalreporter.write_line("exit guard (armed for a Wayland client): %s, under %s" % (said, SEEN.get("display", c.session)))
    for line in NOTES:
        terminalreporter.write_line(line)
