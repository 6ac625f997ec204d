# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""The Windows program under Wine: which Wine runs it, its prefix (made once, kept in the
cache), Wine's desktop on the session's X display, and the program as the tests meet it there.

Wine brings no accessibility tree to Linux. What stands in for it is here, in WineProgram: where
the controls are, the Windows style's layout; whether one is checked, what is drawn in the
middle of its indicator; which has the focus, followed along the dialog's focus chain from the
keys sent and the controls clicked; the text's weight, style and underline, its ink against the
text as it started; when the program has taken and painted what came before, Tab and Shift+Tab
drawn and the window as it was. The text itself and its size are not read.

Run as a script, it makes a prefix: python3 wine.py prefix PROGRAM PREFIX [--time-factor N]."""
import os
import pathlib
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

import pytest

from PIL import ImageChops

import bounded
import sessions
from bounded import output, run, stretched, until
from program import CHECK_BOXES, COLOURS, Program, identical

# Wine's own services, its menu builder (which wants Wine's desktop before it is made) and
# the browser and .NET installers it would offer.
OVERRIDES = "mscoree,mshtml,winemenubuilder.exe="


def bits(program):
    """32 or 64, from the program's PE header."""
    with open(program, "rb") as exe:
        head = exe.read(4096)
    offset = struct.unpack_from("<I", head, 0x3C)[0]
    assert head[offset:offset + 4] == b"PE\0\0", "%s is not a Windows program" % program
    machine = struct.unpack_from("<H", head, offset + 4)[0]
    return {0x14C: 32, 0x8664: 64}[machine]


def loader(program):
    """The Wine that runs this program: Debian's wine takes the 32-bit loader whenever it is
    installed, so a 64-bit program names the 64-bit one."""
    return "/usr/lib/wine/wine64" if bits(program) == 64 else "/usr/lib/wine/wine"


def can_run(program):
    """Whether Wine runs this program here: a 32-bit one needs a machine that runs 32-bit x86
    code, which some kernels do not."""
    try:
        return subprocess.run([loader(program), "--version"], capture_output=True,
                              timeout=stretched(30)).returncode == 0
    except (OSError, subprocess.TimeoutExpired):
        return False


def environment(program, prefix):
    env = {"WINEPREFIX": str(prefix), "WINEARCH": "win%d" % bits(program), "WINEDEBUG": "-all",
           "WINEDLLOVERRIDES": OVERRIDES}
    if bits(program) == 64:
        env["WINELOADER"] = loader(program)
    return env


def where(program):
    """Wine's version and where it runs the program (scripts/guest leaves /run/quillmark-guest
    in its guest); the Qt beside the program, from its version resource."""
    guest = pathlib.Path("/run/quillmark-guest")
    place = "in " + guest.read_text().strip() if guest.exists() else "natively"
    version = output([loader(program), "--version"], 30).strip()
    lines = {"Wine": "%s, a %d-bit program, %s" % (version, bits(program), place)}
    core = pathlib.Path(program).parent / "Qt5Core.dll"
    if core.exists():
        found = re.search(re.escape("FileVersion".encode("utf-16-le")) + rb"(?:\x00\x00)+((?:[0-9.]\x00)+)",
                          core.read_bytes())
        if found:
            lines["Qt"] = "%s for Windows %s, Qt5Core.dll beside the program" % (
                found.group(1).decode("utf-16-le"), "x86-64" if bits(core) == 64 else "Intel 80386")
    return lines


def cache():
    return pathlib.Path(os.environ.get("XDG_CACHE_HOME") or pathlib.Path.home() / ".cache") / "quillmark" / "wine"


class Wine:
    """Wine commands for one program's prefix, each bounded."""

    def __init__(self, program, prefix, env=None):
        self.program = program
        self.prefix = pathlib.Path(prefix)
        self.env = dict(os.environ)
        self.env.update(env or {})
        self.env.update(environment(program, prefix))
        self.wine = loader(program) if bits(program) == 64 else "wine"

    def run(self, args, seconds, check=True, env=None):
        """A Wine command to its end, its output read from files: the services the first
        command of a session starts would hold a pipe open."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = run([self.wine] + args, seconds, check=False, env=dict(self.env, **(env or {})),
                       stdout=out, stderr=err)
            out.seek(0)
            err.seek(0)
            done.stdout = out.read().decode(errors="replace").replace("\r", "")
            done.stderr = err.read().decode(errors="replace").replace("\r", "")
        if check and done.returncode != 0:
            pytest.fail("wine %s ended with status %d: %s" % (" ".join(args), done.returncode,
                                                             (done.stdout + done.stderr)[-2000:]),
                        pytrace=False)
        return done

    def server(self, *args, seconds=90, check=True, log=subprocess.DEVNULL):
        return run(["wineserver"] + list(args), seconds, check=check, env=self.env, stdout=log, stderr=log)

    def windows_paths(self, *paths):
        """The files' names as Windows has them, as Wine maps them."""
        named = self.run(["winepath", "-w"] + [str(p) for p in paths], 40).stdout
        named = named.splitlines()
        assert len(named) == len(paths) and all(named), "winepath named %s as %s" % (paths, named)
        return named

    def reg(self, *args, check=True, env=None):
        return self.run(["reg"] + list(args), 30, check=check, env=env)

    # The prefix.

    def made(self):
        """Whether the set-up ran to its end: Wine writes the prefix's update timestamp once
        wineboot has, and its command interpreter then runs in it."""
        if not ((self.prefix / ".update-timestamp").exists()
                and (self.prefix / "drive_c/windows/system32/kernel32.dll").exists()):
            return False
        return self.run(["cmd", "/c", "echo", "ready"], 30, check=False).stdout.strip() == "ready"

    def make_prefix(self):
        """A new prefix, with Windows' animations inside windows off. A new one takes Wine long
        (minutes emulated), so the first one made is kept in the cache, keyed by Wine's version
        and by what is done to it here (the number: change it with that)."""
        version = re.sub(r"[^A-Za-z0-9.~+\n-]", "_", output([loader(self.program), "--version"], 30).strip())
        user = pathlib.Path.home().name if os.geteuid() else "root"
        kept = cache() / ("prefix-2-win%d-%s-%s.tar" % (bits(self.program), version, user))
        shutil.rmtree(self.prefix, ignore_errors=True)
        self.prefix.mkdir(parents=True)
        if kept.exists():
            if run(["tar", "-xf", str(kept), "-C", str(self.prefix)], 300, check=False).returncode == 0:
                return
            print("the cached prefix %s does not unpack: making a new one" % kept)
            shutil.rmtree(self.prefix, ignore_errors=True)
            self.prefix.mkdir(parents=True)
        # A session's first command starts Wine's own set-up of a new prefix, and waits for it
        # five minutes at most: emulated and under load it takes longer, and that command fails
        # with the prefix half made. So the first wineboot's status is not judged; a second one,
        # in a session of its own, finishes the set-up, and the prefix is judged by what it holds.
        self.run(["wineboot", "-i"], 90, check=False)
        self.server("-w")
        self.run(["wineboot", "-i"], 90)
        assert self.made(), "no working Wine prefix made in %s" % self.prefix
        self.calm()
        self.server("-w")
        kept.parent.mkdir(parents=True, exist_ok=True)
        partial = kept.with_suffix(".tar.%d" % os.getpid())
        run(["tar", "-cf", str(partial), "-C", str(self.prefix), "."], 300)
        partial.rename(kept)

    def calm(self):
        """Windows' "Animate controls and elements inside windows" off, as users who want a calm
        screen have it: Qt's Windows style then draws the default button steady, where it pulses
        without end otherwise, and a picture of the window can settle. The setting is bit 1 of
        the fifth byte of UserPreferencesMask."""
        key = r"HKCU\Control Panel\Desktop"
        said = self.reg("query", key, "/v", "UserPreferencesMask").stdout
        mask = re.search(r"UserPreferencesMask\s+REG_BINARY\s+([0-9A-Fa-f]{8})([0-9A-Fa-f]{2})([0-9A-Fa-f]*)", said)
        assert mask, "Wine's UserPreferencesMask is not the bytes expected: %s" % said
        byte = "%02X" % (int(mask.group(2), 16) & ~2)
        self.reg("add", key, "/v", "UserPreferencesMask", "/t", "REG_BINARY", "/d",
                 mask.group(1) + byte + mask.group(3), "/f")

    def set_dpi(self, dpi):
        """Windows' display setting: 96 is 100%, 192 is 200%; for the programs started after."""
        self.reg("add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d",
                 str(dpi), "/f")


class Session(sessions.X11):
    """Xvfb under openbox, and Wine's desktop on it, kept for the whole run: left to a program
    that wants a window, Wine starts its explorer and waits up to 10 s for it to make the
    desktop, failing which it makes a bare one no explorer runs, on which that program and every
    later one run but never show a window; and Wine closes the desktop a second after its last
    program ended. So a batch file keeps it, a read that never ends; then the explorer, which
    runs the command it is given once it has made its desktop: regedit, exporting a small key."""
    name = "wine"
    sizes_window = False

    def __init__(self, scale, program, prefix, new_prefix=False, dpi=None):
        super().__init__(scale)
        self.program = program
        self.prefix = pathlib.Path(prefix)
        self.new_prefix = new_prefix
        self.dpi = dpi

    def start(self):
        super().start()
        self.wine = Wine(self.program, self.prefix, self.env)
        if self.new_prefix or not self.prefix.exists():
            self.wine.make_prefix()
        # Wine's server and Windows' services kept between the programs (each command alone
        # starts them anew: half a minute each, emulated); until a minute after the last one
        # ended, so that a run killed before it could end the server leaves nothing for long.
        self.wine.server("-p%d" % stretched(60), log=open(self.dir / "wineserver.log", "w"))
        if self.dpi:
            self.wine.set_dpi(self.dpi)
        self.keep_desktop()

    def keep_desktop(self):
        keep, up, bat = self.dir / "desktop-keep", self.dir / "desktop-up.reg", self.dir / "desktop-keep.bat"
        bat.write_bytes(b'@echo kept >"%~dp0desktop-kept"\r\n@set /p kept=\r\n')
        os.mkfifo(keep)
        windows = self.wine.windows_paths(bat, up)
        # Opened for both reading and writing, the pipe is its own writer: the read waits.
        self.keep_pipe = os.open(keep, os.O_RDWR)
        log = open(self.dir / "desktop.log", "w")
        self.keeper = self.spawn([self.wine.wine, "cmd", "/c", windows[0]], log, env=self.wine.env,
                                 stdin=self.keep_pipe, cwd=str(self.dir))
        until(lambda: (self.dir / "desktop-kept").exists() or self.keeper.poll() is not None,
              "the batch file that keeps Wine's desktop running", 40, lambda: self.log_tail("desktop.log"))
        assert self.keeper.poll() is None, "the batch file that keeps Wine's desktop ended: " + self.log_tail("desktop.log")
        # By its path: run through start.exe, the explorer would keep the desktop for good.
        explorer = self.spawn([self.wine.wine, r"C:\windows\system32\explorer.exe", "/desktop", "regedit.exe",
                               "/e", windows[1], r"HKEY_CURRENT_USER\Environment"], log, env=self.wine.env,
                              cwd=str(self.dir))
        until(lambda: up.exists() or explorer.poll() not in (None, 0),
              "Wine's explorer making its desktop and running regedit there", 40, lambda: self.log_tail("desktop.log"))
        assert up.exists(), "Wine's explorer ended with status %d: %s" % (explorer.returncode, self.log_tail("desktop.log"))
        assert self.keeper.poll() is None, "the batch file that keeps Wine's desktop ended: " + self.log_tail("desktop.log")

    def stop(self):
        try:
            if getattr(self, "keep_pipe", None) is not None:
                # A line for the read: the desktop may close once its programs have ended.
                keep, self.keep_pipe = self.keep_pipe, None
                try:
                    os.write(keep, b"\r\n")
                finally:
                    os.close(keep)
            if getattr(self, "wine", None) is not None:
                # The server's end waited for: the next run's programs would come to a server
                # on its way out, and be killed with it.
                self.wine.server("-k", seconds=30, check=False)
                self.wine.server("-w", seconds=60)
        finally:
            super().stop()
            # A prefix made for this run alone goes with it: a gigabyte or so, where CI's
            # systems are in memory.
            if self.new_prefix:
                shutil.rmtree(self.prefix, ignore_errors=True)

    def window(self, pid):
        # Started by a waiter, the program is another process: its title tells, on a display of
        # the run's own.
        found = self.tool(["xdotool", "search", "--onlyvisible", "--name", "^Quillmark"], check=False).stdout.split()
        return sessions.X11Window(self, found[0]) if found else None


# Where the Windows style lays the controls out in the 440 x 320 window, in device-independent
# pixels (x, y, width, height), read from its pictures: the check boxes' and radio buttons'
# indicators (16 x 16 around their middles), the push buttons, and the editor.
LAYOUT = {
    "粗体": (9, 12, 16, 16), "斜体": (150, 12, 16, 16), "下划线": (292, 12, 16, 16),
    "黑色": (9, 38, 16, 16), "红色": (150, 38, 16, 16), "蓝色": (292, 38, 16, 16),
    "": (10, 62, 420, 218),
    "确 定": (18, 284, 60, 24), "清 除": (99, 284, 60, 24), "退 出": (361, 284, 60, 24),
}
# The dialog's focus chain, Tab going on and Shift+Tab back, round; the three colours are one
# stop, where Tab lands on the one focused last (the first going on, the last going back).
FOCUS_CHAIN = ["粗体", "斜体", "下划线", "colour", "", "确 定", "清 除", "退 出"]


class WineProgram(Program):
    """The program under Wine, started through a batch file that writes its exit code as
    Windows has it: Wine's server kills a process still on its way out of Unix half a
    second after its last thread ended, so a program that returned 0 can end with 137."""
    tree = False
    starts = 0

    def start(self, args=()):
        session = self.session
        # Found by its title: none may be left of an earlier one.
        assert session.window(None) is None, "a window of an earlier program is still there"
        WineProgram.starts += 1
        bat = self.folder / "exit-code.bat"
        self.exit_file = self.folder / ("exit-code-%d" % WineProgram.starts)
        bat.write_bytes(b'@%%*\r\n@echo %%errorlevel%% >"%%~dp0%s"\r\n' % self.exit_file.name.encode())
        program = self.config.program
        # A program given by its Unix path, as Wine maps it; one of Windows' as it is.
        named = session.wine.windows_paths(bat, program) if program.startswith("/") else \
            session.wine.windows_paths(bat) + [program]
        env = dict(session.wine.env)
        env.update(self.config.program_env)
        self.stderr = open(self.stderr_path, "wb")
        # From the C: drive, where nothing of the build's own Qt is reachable: the program
        # finds its plugins beside it, as on a user's machine.
        self.process = subprocess.Popen([session.wine.wine, "cmd", "/c"] + named + list(args),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr, env=env, cwd=str(session.prefix / "drive_c"),
                                        preexec_fn=sessions.ends_with_us)
        self.focus, self.colour_focus = "粗体", None
        self.cues = False
        self.plain = None

        def window():
            if self.process.poll() is not None:
                return True
            self.window = session.window(self.process.pid)
            return self.window is not None and len(self.window.picture().getcolors(1 << 24)) > 2
        until(window, "the program's window showing", 120, self.said)
        self.alive("its window showed")
        # Keys go to the window that has the keyboard.
        until(lambda: self.process.poll() is not None or
              session.tool(["xdotool", "getactivewindow"], check=False).stdout.strip() == self.window.id,
              "the program's window given the keyboard", 30)
        self.alive("its window had the keyboard")
        self.client = "windows"
        self.app = None
        return self

    def ended(self, how, seconds=None):
        # The waiter's own status may be the server's kill.
        waiter = super().ended(how, 60 if seconds is None else seconds)
        code = self.exit_file.read_text().split() if self.exit_file.exists() else []
        assert code, "the batch file that ran the program wrote no exit code; it ended with %d" % waiter
        # Its window goes with its X connection, and must not be taken for the next one's.
        until(lambda: self.session.tool(["xwininfo", "-id", self.window.id], check=False).returncode != 0,
              "the program's window gone once it had ended", 30)
        self.status = int(code[0])
        return self.status

    def finish(self):
        self.stderr.close()

    def kill(self):
        """The program too: Wine starts it in a session of its own, away from its waiter. By
        its window's process, or else by its name in this prefix's Wine."""
        if self.process is None:
            return
        pid = ""
        if self.window is not None:
            pid = self.session.tool(["xdotool", "getwindowpid", self.window.id], check=False).stdout.strip()
        if pid.isdigit():
            try:
                os.kill(int(pid), signal.SIGKILL)
            except ProcessLookupError:
                pass
        elif self.process.poll() is None:
            self.session.wine.run(["taskkill", "/f", "/im", pathlib.PureWindowsPath(self.config.program).name], 30,
                                  check=False)
        super().kill()
        until(lambda: self.session.window(None) is None, "the program's window gone once it was killed", 30)

    def own_stderr(self):
        return self.stderr_path.read_text(errors="replace").strip() if self.stderr_path.exists() else ""

    def loaded(self):
        return None

    def extents(self, name):
        return tuple(round(v * self.config.scale) for v in LAYOUT[name])

    def dialog_size(self):
        raise NotImplementedError("no tree under Wine: the dialog's own size is not read")

    # Checked: the pixels.

    def checked(self):
        """What is drawn in each indicator's middle, white unless there is a tick or a dot
        (dark, or the style's blue where the pointer rests on it)."""
        image = self.picture().convert("L")
        found = set()
        for name in CHECK_BOXES + COLOURS:
            x, y, w, h = self.extents(name)
            r = max(1, round(2 * self.config.scale))
            middle = image.crop((x + w // 2 - r, y + h // 2 - r, x + w // 2 + r, y + h // 2 + r))
            if middle.getextrema()[0] < 200:
                found.add(name)
        return found

    # The text's attributes: the ink, against the text as it started.

    def settled(self, take, seconds=30, keys=True):
        """Once the program has taken a round trip of keys and painted it (keys=False: two
        pictures the same, for a window that must show no key's trace), two pictures the
        same. The first one of the editor is the text as it started, which the styling is
        judged against."""
        if keys:
            self.sync()
        image = super().settled(take, seconds)
        if take == self.editor_picture and self.plain is None:
            self.plain = image
        return image

    def styling(self):
        """Bold: a quarter more ink than at the start, less the underline's; underline: rows
        with ink across four fifths of the text; italic: the ink leaning right of where it
        stood, its left edge too (a bolder face only widens it to the right). The size is not
        read."""
        assert self.plain is not None, "no picture of the text as it started to judge its styling against"
        plain, now = ink(self.plain), ink(self.editor_picture())
        scale = self.config.scale
        leans = now["middle"] - plain["middle"] >= 1.5 * scale and now["left"] - plain["left"] >= scale
        return {"weight": "bold" if now["dark"] >= plain["dark"] * 5 // 4 else None,
                "style": "italic" if leans else "normal",
                "underline": "single" if now["lines"] else None}

    def until_styled(self, want, after):
        want = {k: v for k, v in want.items() if k != "size"}
        until(lambda: self.styling() == want, "after %s, the text %s" % (after, want), 10,
              lambda: "it is %s" % self.styling())

    # The focus: the keys sent and the controls clicked, followed along the focus chain.

    def focused(self):
        if self.focus == "colour":
            return [self.colour_focus]
        return [self.focus]

    def key(self, *keys):
        for key in keys:
            self.window.key(key)
            self.follow(key)
            # Windows draws the focus once it has been moved by the keyboard.
            self.cues = self.cues or key in ("Tab", "shift+Tab")

    def use(self, *names):
        # A click gives the control the focus.
        for name in names:
            super().use(name)
            if name in COLOURS:
                self.focus, self.colour_focus = "colour", name
            else:
                self.focus = name

    def follow(self, key):
        here = FOCUS_CHAIN.index(self.focus)
        if key == "Tab" and self.focus != "":
            self.focus = FOCUS_CHAIN[(here + 1) % len(FOCUS_CHAIN)]
            if self.focus == "colour":
                self.colour_focus = self.colour_focus or COLOURS[0]
        elif key == "shift+Tab" and self.focus != "":
            # Under Wine the editor takes Shift+Tab as a tab to type.
            self.focus = FOCUS_CHAIN[(here - 1) % len(FOCUS_CHAIN)]
            if self.focus == "colour":
                self.colour_focus = self.colour_focus or COLOURS[-1]
        elif key in ("Right", "Left") and self.focus == "colour":
            step = 1 if key == "Right" else -1
            at = COLOURS.index(self.colour_focus) + step
            self.colour_focus = COLOURS[min(max(at, 0), len(COLOURS) - 1)]

    def until_focused(self, name, after):
        assert self.focused() == [name], "after %s the focus is followed to %s, not %r" % (
            after, self.focused(), name)

    def sync(self):
        """The focus moved on and back, each move drawn: the program has taken all that came
        before and painted it once the picture is again the one it started from. From a colour
        back and on (Tab would go into the editor, which keeps Shift+Tab). Windows draws the
        focus only once a key has moved it: a first round trip for that."""
        assert self.focus != "", "sync needs the focus outside the editor"
        there, back = ("shift+Tab", "Tab") if self.focus == "colour" else ("Tab", "shift+Tab")
        if not self.cues:
            for key in (there, back):
                shown = Program.settled(self, self.picture)
                self.key(key)
                self.until_picture(self.picture, lambda i: not identical(i, shown), "the focus cue after %s" % key)
        before = Program.settled(self, self.picture)
        self.key(there)
        self.until_picture(self.picture, lambda i: not identical(i, before), "the focus moved by %s painted" % there)
        self.key(back)
        return self.until_picture(self.picture, lambda i: identical(i, before),
                                  "the focus moved back by %s painted as it was" % back)


def ink(image):
    """The text's ink in a picture of the editor: how many pixels are dark (by their darkest
    channel, so that red and blue ink count as black does), less the rows with ink across four
    fifths of the text's width (an underline); whether there are such rows; and the left edge
    and the middle of the rest's box."""
    r, g, b = image.convert("RGB").split()
    dark = ImageChops.darker(ImageChops.darker(r, g), b).point(lambda v: 255 if v < 128 else 0)
    box = dark.getbbox()
    if not box:
        return {"dark": 0, "lines": False, "left": 0, "middle": 0}
    width = box[2] - box[0]
    rows = [dark.crop((box[0], y, box[2], y + 1)).histogram()[255] for y in range(box[1], box[3])]
    lines = [box[1] + i for i, n in enumerate(rows) if n >= width * 4 // 5]
    for y in lines:
        dark.paste(0, (0, y, dark.width, y + 1))
    rest = dark.getbbox() or box
    return {"dark": dark.histogram()[255], "lines": bool(lines), "left": rest[0], "middle": (rest[0] + rest[2]) / 2}


def main():
    """The prefix every Wine test of a build runs in, made fresh from the cached copy; says
    where the program runs. Exits 77 where Wine cannot run it here."""
    import argparse
    parser = argparse.ArgumentParser(description="Makes a Wine prefix for a Windows program.")
    parser.add_argument("what", choices=["prefix"])
    parser.add_argument("program")
    parser.add_argument("prefix")
    parser.add_argument("--time-factor", type=int, default=1)
    parser.add_argument("--time-limit", type=int, help="CTest's limit: no command goes past it")
    options = parser.parse_args()
    bounded.FACTOR = options.time_factor
    if options.time_limit:
        bounded.DEADLINE = time.monotonic() + options.time_limit - bounded.stretched(10)
    program, prefix = options.program, options.prefix
    if not can_run(program):
        print("SKIP: Wine cannot run a %d-bit program here" % bits(program))
        return 77
    for what, line in where(program).items():
        print("where: %s: %s" % (what, line))
    try:
        Wine(program, prefix).make_prefix()
    except (AssertionError, pytest.fail.Exception) as error:
        print("FAIL: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
