# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""Desktop sessions for the real program: a display server with its window manager or
compositor, and what the tests ask of it: the program's window as the display system has it
(its size, its title, a picture of it), keys, the pointer and the window manager's requests.

X11: a private Xvfb under openbox. Wayland: a private headless sway or labwc, the program a
native client of it; labwc also as Raspberry Pi OS's desktop starts programs, with XWayland
beside it and the program choosing its platform itself.
"""
import ctypes
import io
import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import tempfile

from PIL import Image, ImageChops

from bounded import output, run, stretched, until

SCREEN = (1024, 768)


class Session:
    kind = None
    name = None
    # Which kind of client the program is of it.
    client = None
    # Whether the window's size is the program's to keep, whatever the window manager asks.
    sizes_window = True

    def __init__(self, scale, xft_dpi=None):
        self.scale = scale
        self.xft_dpi = xft_dpi
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="quillmark-e2e-"))
        self.processes = []
        # What the program and the tools talk to; the program's own environment adds to it.
        self.env = {"XDG_RUNTIME_DIR": str(self.dir)}
        self.dir.chmod(0o700)

    def spawn(self, args, log, stdin=subprocess.DEVNULL, **kwargs):
        process = subprocess.Popen(args, stdin=stdin, stdout=log, stderr=log,
                                   start_new_session=True, preexec_fn=ends_with_us, **kwargs)
        self.processes.append(process)
        return process

    def spawn_reading(self, args, log, **kwargs):
        """A process whose first line of standard output is its answer; the rest of what it
        says goes to LOG."""
        process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=open(self.dir / log, "w"), start_new_session=True,
                                   preexec_fn=ends_with_us, **kwargs)
        self.processes.append(process)
        return process

    def read_line(self, process, what, log):
        return _read_line(process.stdout.fileno(), stretched(30), what, lambda: self.log_tail(log))

    def tool_env(self):
        env = dict(os.environ)
        env.update(self.env)
        return env

    def tool(self, args, seconds=10, **kwargs):
        return run(args, seconds, env=self.tool_env(), **kwargs)

    def stop(self):
        # Each group whole, its leader ended or not: what a crashed compositor started (its
        # XWayland) is in its group.
        import time
        for process in reversed(self.processes):
            try:
                os.killpg(process.pid, signal.SIGTERM)
                deadline = time.monotonic() + stretched(10)
                while time.monotonic() < deadline:
                    process.poll()
                    os.killpg(process.pid, 0)
                    time.sleep(0.05)
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def log_tail(self, name, lines=5):
        path = self.dir / name
        if not path.exists():
            return "(no %s)" % name
        return "\n".join(path.read_text(errors="replace").splitlines()[-lines:])

    # What a session tells of itself and of a program's window: overridden.
    def program_env(self, desktop=False):
        return {}


def ends_with_us():
    """In a child about to run a session's process: the kernel ends it when the suite ends,
    however it ends (killed by CTest's limit too)."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def _png(data):
    image = Image.open(io.BytesIO(data))
    return image.convert("RGB")


class X11(Session):
    """Xvfb at 96 DPI (Xvfb's own 100 would make Qt 5 scale by 1.04 where no Xft.dpi is set),
    under openbox."""
    kind = client = "x11"
    name = "x11"

    def start(self):
        self.env["DISPLAY"] = start_xvfb(self)
        if self.xft_dpi:
            self.tool(["xrdb", "-merge"], input="Xft.dpi: %d\n" % self.xft_dpi,
                      stdin=None)
        # Programs start once openbox has started, as a desktop session's do (its --startup
        # command runs then): under load, windows of programs started on its earlier
        # announcement were now and then never taken.
        started = self.dir / "openbox.started"
        self.openbox = self.spawn(["openbox", "--sm-disable", "--startup", "touch " + str(started)],
                                  open(self.dir / "openbox.log", "w"), env=self.tool_env())
        until(lambda: started.exists() or self.openbox.poll() is not None,
              "openbox starting", 30, lambda: self.log_tail("openbox.log"))
        if self.openbox.poll() is not None:
            raise RuntimeError("openbox ended with status %d: %s"
                               % (self.openbox.returncode, self.log_tail("openbox.log")))

    def describe(self):
        info = output(["xdpyinfo"], env=self.tool_env())
        vendor = re.search(r"^vendor string:\s*(.*)$", info, re.M).group(1)
        number = int(re.search(r"^vendor release number:\s*(\d+)$", info, re.M).group(1))
        release = "%d.%d.%d.%d" % (number // 10000000, number // 100000 % 100,
                                   number // 1000 % 100, number % 1000)
        openbox = output(["openbox", "--version"]).split()[1]
        return "X11, %s %s, openbox %s" % (vendor, release, openbox)

    def program_env(self, desktop=False):
        return {"DISPLAY": self.env["DISPLAY"], "QT_QPA_PLATFORM": "xcb"}

    def screen(self):
        return _png(self.tool(["import", "-window", "root", "png:-"], text=False).stdout)

    def window(self, pid):
        found = self.tool(["xdotool", "search", "--onlyvisible", "--pid", str(pid),
                           "--name", "^Quillmark"], check=False).stdout.split()
        return X11Window(self, found[0]) if found else None


def start_xvfb(session):
    """An Xvfb of SESSION's, accepting connections; its display. Key repeat is off: on a busy
    machine a release that comes late would repeat the key."""
    read, write = os.pipe()
    log = open(session.dir / "xvfb.log", "w")
    session.spawn(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % SCREEN,
                   "-dpi", "96", "-nolisten", "tcp", "-noreset"], log, pass_fds=[write])
    os.close(write)
    display = ":" + _read_line(read, stretched(30), "Xvfb's display number",
                               lambda: session.log_tail("xvfb.log"))
    os.close(read)
    env = dict(session.tool_env(), DISPLAY=display)
    # The server may refuse the first connections on a busy machine.
    until(lambda: run(["xdotool", "getdisplaygeometry"], 10, env=env, check=False).returncode == 0,
          "Xvfb accepting connections", 30)
    run(["xset", "r", "off"], 10, env=env)
    return display


class X11Window:
    def __init__(self, session, wid):
        self.session = session
        self.id = wid

    def tool(self, args, seconds=10, **kwargs):
        return self.session.tool(args, seconds, **kwargs)

    def size(self):
        info = self.tool(["xwininfo", "-id", self.id]).stdout
        return (int(re.search(r"Width: (\d+)", info).group(1)),
                int(re.search(r"Height: (\d+)", info).group(1)))

    def title(self):
        return self.tool(["xdotool", "getwindowname", self.id]).stdout.rstrip("\n")

    def visible(self):
        return self.size()

    def picture(self):
        return _png(self.tool(["import", "-window", self.id, "png:-"], text=False).stdout)

    def framed(self):
        """With the window manager's frame, as a user sees it."""
        return _png(self.tool(["import", "-frame", "-window", self.id, "png:-"], text=False).stdout)

    def key(self, key):
        # To the window that has the keyboard, as a real key goes.
        self.tool(["xdotool", "key", key])

    def click(self, x, y):
        self.tool(["xdotool", "mousemove", "--window", self.id, str(x), str(y), "click", "1"])

    def close(self):
        self.tool(["wmctrl", "-i", "-c", self.id])

    def resize_requests(self, big, small):
        """Each size asked for, through the program's own X request and through the window
        manager's protocol; each followed by openbox's mark, so that the answer is in once the
        mark is."""
        def xdotool(size):
            return lambda: self.tool(["xdotool", "windowsize", self.id, str(size[0]), str(size[1])])

        def wmctrl(size):
            return lambda: self.tool(["wmctrl", "-i", "-r", self.id, "-e", "0,-1,-1,%d,%d" % size])
        return [("xdotool windowsize %dx%d" % big, big, xdotool(big)),
                ("wmctrl -e %dx%d" % big, big, wmctrl(big)),
                ("xdotool windowsize %dx%d" % small, small, xdotool(small)),
                ("wmctrl -e %dx%d" % small, small, wmctrl(small))]

    marks = 0

    def handled(self):
        """Waits until openbox has dealt with every request made before: it deals with them in
        order, and then with a state change of ours, which shows in the window's property."""
        self.marks += 1
        state = "add" if self.marks % 2 else "remove"
        self.tool(["wmctrl", "-i", "-r", self.id, "-b", state + ",above"])
        until(lambda: ("_NET_WM_STATE_ABOVE" in self.tool(["xprop", "-id", self.id,
                                                           "_NET_WM_STATE"]).stdout)
              == (state == "add"), "openbox dealing with the requests", 30)

    def desktop_id(self):
        wm_class = self.tool(["xprop", "-id", self.id, "WM_CLASS"]).stdout
        found = re.search(r'= "[^"]*", "([^"]*)"', wm_class)
        return "WM_CLASS", found.group(1) if found else wm_class.strip()


def _read_line(fd, seconds, what, said):
    """The first line written to FD, whole: Xvfb writes its display number and the newline
    apart, and dies when the second write finds the pipe closed."""
    import select
    import time
    deadline = time.monotonic() + seconds
    data = b""
    while not data.endswith(b"\n"):
        ready, _, _ = select.select([fd], [], [], max(0, deadline - time.monotonic()))
        chunk = os.read(fd, 4096) if ready else b""
        if not chunk:
            raise RuntimeError("%s did not come within %s s: %s" % (what, seconds, said()))
        data += chunk
    return data.decode().strip()


class Wayland(Session):
    """A headless wlroots compositor of its own, with one output, drawn by pixman, no key
    repeats (on Wayland the client repeats a held key itself, so a busy machine could make one
    tap two), and a virtual keyboard that exists before the first key: one made together with
    its key reaches the program as already pressed. In a runtime folder of its own."""
    kind = client = "wayland"
    compositor = None
    # sway refuses to run as root: root runs it as nobody.
    as_nobody = False

    def start(self):
        self.home = pathlib.Path(tempfile.mkdtemp(prefix="quillmark-" + self.compositor + "-"))
        self.configure(self.home)
        as_user = []
        if os.geteuid() == 0 and self.as_nobody:
            shutil.chown(self.home, "nobody", "nogroup")
            for path in self.home.rglob("*"):
                shutil.chown(path, "nobody", "nogroup")
            as_user = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
        env = {"PATH": "/usr/bin:/bin", "HOME": str(self.home), "XDG_RUNTIME_DIR": str(self.home),
               "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman", "WLR_LIBINPUT_NO_DEVICES": "1"}
        self.compositor_process = self.spawn(as_user + self.command(), open(self.dir / "compositor.log", "w"),
                                             env=env)
        until(lambda: self.answers() or self.compositor_process.poll() is not None,
              "%s starting" % self.compositor, 30, lambda: self.log_tail("compositor.log"))
        if self.compositor_process.poll() is not None:
            raise RuntimeError("%s ended with status %d: %s" % (
                self.compositor, self.compositor_process.returncode, self.log_tail("compositor.log")))
        self.keyboard = self.spawn(["wtype", "-s", "86400000"], subprocess.DEVNULL, env=self.tool_env())

    def socket(self, pattern):
        found = sorted(self.home.glob(pattern))
        return str(found[0]) if found else None

    def program_env(self, desktop=False):
        return {"WAYLAND_DISPLAY": self.env["WAYLAND_DISPLAY"], "QT_QPA_PLATFORM": "wayland"}

    def stop(self):
        super().stop()
        shutil.rmtree(self.home, ignore_errors=True)

    def key(self, key):
        if key == "shift+Tab":
            # What a real keymap makes of Shift+Tab; wtype's own knows only Tab, which the
            # editor would take as a tab to type.
            self.tool(["wtype", "-M", "shift", "-k", "ISO_Left_Tab", "-m", "shift"])
        elif key == "alt+F4":
            self.tool(["wtype", "-M", "alt", "-k", "F4", "-m", "alt"])
        else:
            self.tool(["wtype", "-k", key])

    def screen(self):
        return self.grab()

    def grab(self, box=None):
        args = ["grim"]
        if box:
            args += ["-g", "%d,%d %dx%d" % box]
        return _png(self.tool(args + ["-"], text=False).stdout)


class Sway(Wayland):
    """sway without borders or XWayland."""
    name = compositor = "sway"
    as_nobody = True

    def configure(self, home):
        (home / "config").write_text("\n".join([
            "xwayland disable", "output HEADLESS-1 resolution %dx%d position 0 0" % SCREEN,
            "default_border none", "default_floating_border none",
            "input type:keyboard repeat_rate 0", ""]))

    def command(self):
        return ["sway", "-c", str(self.home / "config")]

    def answers(self):
        wayland, ipc = self.socket("wayland-*"), self.socket("sway-ipc.*")
        if not (wayland and ipc):
            return False
        self.env.update(WAYLAND_DISPLAY=wayland, SWAYSOCK=ipc)
        return self.tool(["swaymsg", "-t", "get_outputs"], check=False).returncode == 0

    def describe(self):
        version = json.loads(self.tool(["swaymsg", "-t", "get_version"]).stdout)
        return "Wayland, sway %s" % version["human_readable"]

    def node(self, pid):
        tree = json.loads(self.tool(["swaymsg", "-t", "get_tree"]).stdout)
        stack = [tree]
        while stack:
            node = stack.pop()
            if node.get("pid") == pid and node.get("visible"):
                return node
            stack += node.get("nodes", []) + node.get("floating_nodes", [])
        return None

    def window(self, pid):
        node = self.node(pid)
        return SwayWindow(self, pid) if node and (node.get("name") or "").startswith("Quillmark") else None


class SwayWindow:
    def __init__(self, session, pid):
        self.session = session
        self.pid = pid
        self.id = session.node(pid)["id"]

    def node(self):
        node = self.session.node(self.pid)
        assert node is not None, "sway has no window of the program any more"
        return node

    def box(self):
        """Where the surface's content starts on the output, and its own size: sway centres a
        floating surface smaller than its container (which a resize sizes as asked) in it."""
        node = self.node()
        rect, inner, geometry = node["rect"], node["window_rect"], node["geometry"]
        centred = node["type"] == "floating_con"
        x = rect["x"] + inner["x"] + (max(0, inner["width"] - geometry["width"]) // 2 if centred else 0)
        y = rect["y"] + inner["y"] + (max(0, inner["height"] - geometry["height"]) // 2 if centred else 0)
        return x, y, geometry["width"], geometry["height"]

    def size(self):
        return self.box()[2:]

    def visible(self):
        """What shows of the window: its container may be smaller, and clip it."""
        node = self.node()
        return (min(node["rect"]["width"], node["geometry"]["width"]),
                min(node["rect"]["height"], node["geometry"]["height"]))

    def title(self):
        return self.node()["name"]

    def floating(self):
        return self.node()["type"] == "floating_con"

    def picture(self):
        return self.session.grab(self.box())

    def key(self, key):
        self.session.key(key)

    def close(self):
        self.session.tool(["swaymsg", "-q", "[con_id=%d] kill" % self.id])

    def resize_requests(self, big, small):
        def resize(size):
            return lambda: self.session.tool(["swaymsg", "-q", "[con_id=%d] resize set %d %d"
                                              % ((self.id,) + size)])
        return [("sway resize %dx%d" % big, big, resize(big)), ("sway resize %dx%d" % small, small, resize(small))]

    def handled(self):
        # swaymsg answers once sway has sent the program the configure.
        pass

    def desktop_id(self):
        return "app_id", self.node().get("app_id")


class Labwc(Wayland):
    """labwc, the compositor Raspberry Pi OS runs: wlroots' headless 1280 x 720 output, no
    decorations on either side, every window put at AT, the pointer waiting in the far corner.
    What the window manager asks of a window comes from its key bindings, which a virtual
    keyboard reaches: Alt+F4 closes (labwc's own), Super+F1, F2, ... resize to each size given.
    As a desktop (desktop=True) it starts XWayland and the program chooses its platform."""
    name = compositor = "labwc"
    AT = (200, 150)

    def __init__(self, scale, sizes=(), desktop=False, **kwargs):
        super().__init__(scale, **kwargs)
        self.sizes = list(sizes)
        self.desktop = desktop
        if desktop:
            self.name = "labwc as a desktop"

    def configure(self, home):
        binds = "".join('<keybind key="W-F%d"><action name="ResizeTo" width="%d" height="%d"/></keybind>'
                        % (i + 1, w, h) for i, (w, h) in enumerate(self.sizes))
        # What labwc gives the programs it starts: the X display of its XWayland, if any.
        (home / "autostart").write_text('echo "${DISPLAY:-}" >"$HOME/x-display"\n')
        (home / "rc.xml").write_text(
            '<?xml version="1.0"?>\n<labwc_config>\n'
            '  <keyboard><default/><repeatRate>0</repeatRate>%s</keyboard>\n'
            '  <windowRules><windowRule identifier="*" serverDecoration="no">'
            '<action name="MoveTo" x="%d" y="%d"/></windowRule></windowRules>\n'
            '</labwc_config>\n' % ((binds,) + self.AT))

    def command(self):
        return ["labwc", "-C", str(self.home)]

    def answers(self):
        wayland = self.socket("wayland-*")
        if not wayland:
            return False
        self.env["WAYLAND_DISPLAY"] = wayland
        return self.tool(["grim", "-g", "0,0 1x1", "-"], check=False, text=False).returncode == 0

    def start(self):
        super().start()
        self.tool(["wlrctl", "pointer", "move", "100000", "100000"])
        if self.desktop:
            display = self.home / "x-display"
            until(lambda: display.exists() and display.read_text().strip(),
                  "labwc's XWayland (is Xwayland installed?)", 30)
            self.env["DISPLAY"] = display.read_text().strip()

    def describe(self):
        return "Wayland, " + output(["labwc", "--version"]).strip()

    def program_env(self, desktop=False):
        if not self.desktop:
            return super().program_env()
        # As labwc's session on Raspberry Pi OS has them; a GNOME desktop named here would keep
        # Qt 5 off Wayland.
        return {"WAYLAND_DISPLAY": self.env["WAYLAND_DISPLAY"], "DISPLAY": self.env["DISPLAY"],
                "XDG_SESSION_TYPE": "wayland", "XDG_CURRENT_DESKTOP": "labwc:wlroots",
                "QT_QPA_PLATFORM": None, "XDG_SESSION_DESKTOP": None}

    def screen_box(self):
        """Where something other than the background shows (x, y, width, height), the
        pointer's corner left out; None where nothing does."""
        image = self.grab()
        area = image.crop((0, 0, 1200, 680))
        background = Image.new("RGB", area.size, area.getpixel((0, 0)))
        box = ImageChops.difference(area, background).getbbox()
        if not box or box[2] - box[0] < 2 or box[3] - box[1] < 2:
            return None
        return box[0], box[1], box[2] - box[0], box[3] - box[1]

    def has_toplevel(self, query):
        return self.tool(["wlrctl", "toplevel", "find", query], check=False).returncode == 0

    def window(self, pid):
        # The program is already known by its process on the accessibility bus; labwc can only
        # say that something shows, so that its title and app_id are left for the tests to judge.
        return LabwcWindow(self) if self.screen_box() else None


class LabwcWindow:
    """labwc has no interface that tells where a window is or how large: what its screen shows
    at the window's place stands in."""

    def __init__(self, session):
        self.session = session

    def box(self):
        box = self.session.screen_box()
        assert box, "labwc's screen shows nothing of the window"
        return box

    def size(self):
        return self.box()[2:]

    def visible(self):
        return self.size()

    def title(self):
        # labwc tells no titles, only whether it has a window of one (foreign-toplevel).
        title = "Quillmark V2.0 By:Kestrune"
        return title if self.session.has_toplevel("title:" + title) else "(labwc has no window titled %r)" % title

    def picture(self):
        return self.session.grab(self.box())

    def key(self, key):
        self.session.key(key)

    def close(self):
        # labwc's own binding, which closes the window that has the keyboard.
        self.session.key("alt+F4")

    def resize_requests(self, big, small):
        def resize(size):
            index = self.session.sizes.index(size)
            return lambda: self.session.tool(["wtype", "-M", "logo", "-k", "F%d" % (index + 1),
                                              "-m", "logo"])
        return [("labwc ResizeTo %dx%d" % big, big, resize(big)),
                ("labwc ResizeTo %dx%d" % small, small, resize(small))]

    def handled(self):
        # labwc takes its binding's key before the keys sent after it.
        pass

    def desktop_id(self):
        return "app_id", "io.github.quillmark.Quillmark" if self.session.has_toplevel(
            "app_id:io.github.quillmark.Quillmark") else "(none of labwc's windows has that app_id)"
