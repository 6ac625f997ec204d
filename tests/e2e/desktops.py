# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""The two desktops most Debian users run, as sessions of the suite: GNOME (gnome-shell,
headless on a virtual monitor) and KDE Plasma (kwin, nested on an Xvfb, which takes the keys
and gives the pictures). The program is started as each desktop starts programs, choosing its
platform itself, or forced through the desktop's XWayland. What the tests ask of its window
goes through each desktop's own D-Bus interfaces, on a D-Bus session of the desktop's own.
"""
import itertools
import json
import os
import pathlib
import re
import shutil

from bounded import output, run, stretched, until
from program import connect
from sessions import SCREEN, Session, _png, start_xvfb


BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


class Bus:
    """The suite's connection to a D-Bus daemon of the session's."""

    def __init__(self, session, name, serves=None):
        # The process whose services the suite calls here: a call that fails once it has
        # ended says how it ended.
        self.serves = serves
        self.session = session
        # Nothing started on demand: a desktop's calls would start services of the machine's, such
        # as an accessibility bus of its own, which XWayland's programs would then be sent to.
        config = session.dir / (name + ".conf")
        config.write_text(BUS_CONFIG % session.dir)
        daemon = session.spawn_reading(["dbus-daemon", "--config-file=%s" % config, "--nofork", "--nosyslog",
                                        "--print-address=1"], name + ".log",
                                       env=dict(session.tool_env(), HOME=str(session.home)))
        self.address = session.read_line(daemon, "the %s's address" % name, name + ".log")
        self.connection = None

    def call(self, name, path, interface, method, args=None, seconds=10):
        from gi.repository import Gio
        from gi.repository import GLib
        if self.connection is None:
            self.connection = connect(self.address)
        try:
            reply = self.connection.call_sync(name, path, interface, method, args, None, Gio.DBusCallFlags.NONE,
                                              int(stretched(seconds) * 1000), None)
        except GLib.Error:
            process, log = self.serves or (None, None)
            if process is not None and process.poll() is not None:
                raise RuntimeError("%s ended with status %d: %s" % (
                    log.stem, process.returncode, self.session.log_tail(log.name, 15))) from None
            raise
        return reply.unpack()

    def answers(self, name, path, interface, method, args=None):
        """The answer, or None while the service is not there yet."""
        from gi.repository import Gio, GLib
        try:
            return self.call(name, path, interface, method, args, seconds=2)
        except GLib.Error as error:
            remote = Gio.DBusError.get_remote_error(error) or ""
            if error.matches(Gio.io_error_quark(), Gio.IOErrorEnum.TIMED_OUT) or remote in (
                    "org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.NameHasNoOwner",
                    "org.freedesktop.DBus.Error.UnknownObject", "org.freedesktop.DBus.Error.UnknownMethod"):
                return None
            raise


class Desktop(Session):
    """What both desktops share: a home of their own (their settings, none of the user's), the
    program started as the desktop starts it or forced through XWayland."""
    kind = "wayland"
    desktop = None

    def __init__(self, scale, xwayland=False):
        super().__init__(scale)
        self.xwayland = xwayland
        self.client = "x11" if xwayland else "wayland"
        self.home = self.dir / "home"
        for folder in ("config", "data", "cache"):
            (self.home / folder).mkdir(parents=True)
        self.x_display = self.xauthority = None

    def desktop_env(self):
        """For the desktop's own processes."""
        return {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(self.home),
                "XDG_RUNTIME_DIR": str(self.dir), "XDG_CONFIG_HOME": str(self.home / "config"),
                "XDG_DATA_HOME": str(self.home / "data"), "XDG_CACHE_HOME": str(self.home / "cache"),
                "LANG": os.environ.get("LANG", "C.UTF-8")}

    def xwayland_env(self):
        """For the tools that ask the desktop's XWayland."""
        env = dict(self.tool_env(), DISPLAY=self.x_display)
        if self.xauthority:
            env["XAUTHORITY"] = self.xauthority
        return env

    def dpi_for_x11(self):
        """XWayland makes up a physical size for its screen (96.3 DPI on this output), by which
        Qt 5 scales a window where no Xft.dpi says otherwise: the resource a desktop's settings
        give the X11 programs (GNOME's settings daemon always, Plasma's where its font DPI is
        set), 96 here."""
        run(["xrdb", "-merge"], 30, env=self.xwayland_env(), input="Xft.dpi: 96\n", stdin=None)

    def x11_box(self, pid):
        """Where the program's X11 window is on the screen, and its size, as XWayland has it:
        its root is the whole screen."""
        env = self.xwayland_env()
        found = run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "^Quillmark"], 10,
                    env=env, check=False).stdout.split()
        if not found:
            return None
        said = run(["xwininfo", "-id", found[0]], 10, env=env).stdout
        return tuple(int(re.search(pattern, said).group(1)) for pattern in (
            r"Absolute upper-left X:\s+(-?\d+)", r"Absolute upper-left Y:\s+(-?\d+)", r"Width: (\d+)",
            r"Height: (\d+)"))

    def program_env(self, desktop=False):
        env = {"WAYLAND_DISPLAY": self.env["WAYLAND_DISPLAY"], "DISPLAY": self.x_display,
               "XAUTHORITY": self.xauthority, "XDG_SESSION_TYPE": "wayland",
               "QT_QPA_PLATFORM": "xcb" if self.xwayland else None}
        env.update(self.desktop)
        return env


KEYSYMS = {"Tab": 0xff09, "BackSpace": 0xff08, "ISO_Left_Tab": 0xfe20, "Escape": 0xff1b, "Return": 0xff0d, "Left": 0xff51,
           "Up": 0xff52, "Right": 0xff53, "Down": 0xff54, "space": 0x20, "F4": 0xffc1, "F8": 0xffc5,
           "F10": 0xffc7, "shift": 0xffe1, "alt": 0xffe9, "super": 0xffeb, "ctrl": 0xffe3}


class Gnome(Desktop):
    """gnome-shell as Debian's GNOME runs it, on a virtual monitor. Its windows (title, size,
    focus, client type) come from org.gnome.Shell.Introspect, pictures from
    org.gnome.Shell.Screenshot: both answer only the callers GNOME trusts, among them the owner
    of GNOME's portal name, which the suite takes. Keys come from a remote desktop session of
    mutter's (org.gnome.Mutter.RemoteDesktop), opened before the first program: one opened with
    its key makes a new keyboard, of which the program gets only the release."""
    name = "gnome"
    desktop = {"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_DESKTOP": "gnome", "DESKTOP_SESSION": "gnome"}
    SHELL = ("org.gnome.Shell", "/org/gnome/Shell")
    INTROSPECT = ("org.gnome.Shell", "/org/gnome/Shell/Introspect", "org.gnome.Shell.Introspect")
    SCREENSHOT = ("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot")
    REMOTE = "org.gnome.Mutter.RemoteDesktop"

    def start(self):
        from gi.repository import GLib
        # XWayland's sockets: mutter wants the folder there, open to all, as a system has it.
        x11 = pathlib.Path("/tmp/.X11-unix")
        if not x11.exists():
            x11.mkdir()
            x11.chmod(0o1777)
        # No key repeat (on Wayland the program repeats a held key itself, and a busy machine
        # could make one tap two), and no animations that a picture could catch halfway, in
        # settings of its own.
        keyfile = self.home / "config" / "glib-2.0" / "settings" / "keyfile"
        keyfile.parent.mkdir(parents=True)
        keyfile.write_text("[org/gnome/desktop/peripherals/keyboard]\nrepeat=false\n"
                           "[org/gnome/desktop/interface]\nenable-animations=false\n")
        # gnome-shell crashes without a system bus; one of its own, where it finds no logind,
        # keeps it off the machine's seats.
        system = Bus(self, "system-bus")
        self.bus = Bus(self, "desktop-bus")
        env = dict(self.desktop_env(), DBUS_SESSION_BUS_ADDRESS=self.bus.address,
                   DBUS_SYSTEM_BUS_ADDRESS=system.address, GSETTINGS_BACKEND="keyfile")
        log = self.dir / "gnome-shell.log"
        self.shell = self.spawn(["gnome-shell", "--headless", "--wayland", "--virtual-monitor", "%dx%d" % SCREEN,
                                 "--wayland-display", "wayland-quillmark"], open(log, "w"), env=env)
        self.bus.serves = (self.shell, log)
        until(lambda: "GNOME Shell started" in log.read_text(errors="replace") or self.shell.poll() is not None,
              "gnome-shell starting", 60, lambda: self.log_tail("gnome-shell.log"))
        if self.shell.poll() is not None:
            raise RuntimeError("gnome-shell ended with status %d: %s" % (self.shell.returncode,
                                                                         self.log_tail("gnome-shell.log", 15)))
        self.env["WAYLAND_DISPLAY"] = str(self.dir / "wayland-quillmark")
        found = re.search(r"Using public X11 display (:\d+)", log.read_text(errors="replace"))
        auth = sorted(self.dir.glob(".mutter-Xwaylandauth.*"))
        if found and auth:
            self.x_display, self.xauthority = found.group(1), str(auth[0])
        else:
            raise RuntimeError("gnome-shell started no XWayland: %s" % self.log_tail("gnome-shell.log", 15))
        self.dpi_for_x11()
        owned = self.bus.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                              GLib.Variant("(su)", ("org.freedesktop.impl.portal.desktop.gnome", 4)))
        assert owned == (1,), "GNOME's portal name not the suite's: %s" % (owned,)
        # gnome-shell takes its pictures' name a moment after it has started.
        until(lambda: self.bus.answers("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                       "GetNameOwner", GLib.Variant("(s)", (self.SCREENSHOT[0],))),
              "gnome-shell's org.gnome.Shell.Screenshot", 30)
        (self.remote,) = self.bus.call(self.REMOTE, "/org/gnome/Mutter/RemoteDesktop", self.REMOTE, "CreateSession")
        self.bus.call(self.REMOTE, self.remote, self.REMOTE + ".Session", "Start")
        self.press(["shift"])
        # It starts in the overview, where a new window does not get the keyboard.
        self.bus.call(*self.SHELL, "org.freedesktop.DBus.Properties", "Set",
                      GLib.Variant("(ssv)", ("org.gnome.Shell", "OverviewActive", GLib.Variant("b", False))))
        until(lambda: not self.bus.call(*self.SHELL, "org.freedesktop.DBus.Properties", "Get",
                                        GLib.Variant("(ss)", ("org.gnome.Shell", "OverviewActive")))[0],
              "gnome-shell leaving its overview", 30)
        self.before = set()
        # Qt's decoration around a Wayland window, once the first program has shown it.
        self.decoration = None
        self.pictures = itertools.count()

    def describe(self):
        return "Wayland, %s, headless" % output(["gnome-shell", "--version"]).strip()

    def press(self, keys):
        """Keys held down in order and let go the other way round."""
        from gi.repository import GLib
        syms = [KEYSYMS.get(key) or ord(key) for key in keys]
        for down, order in ((True, syms), (False, reversed(syms))):
            for sym in order:
                self.bus.call(self.REMOTE, self.remote, self.REMOTE + ".Session", "NotifyKeyboardKeysym",
                              GLib.Variant("(ub)", (sym, down)))

    def key(self, key):
        parts = key.split("+")
        if parts[-1] == "Tab" and "shift" in parts:
            parts[-1] = "ISO_Left_Tab"
        if len(parts[-1]) == 1 and "shift" in parts:
            parts[-1] = parts[-1].upper()
        self.press(parts)

    def windows(self):
        (found,) = self.bus.call(*self.INTROSPECT, "GetWindows")
        return found

    def starting(self):
        """Before a program starts: the windows there are then are not its."""
        self.before = set(self.windows())

    def window(self, pid):
        """GNOME does not say whose a window is: the program's is the one that came after it
        started, of the client it must be."""
        new = {wid: info for wid, info in self.windows().items()
               if wid not in self.before and info.get("title", "").startswith("Quillmark")}
        assert len(new) <= 1, "more than one new window: %s" % new
        if not new or (self.client == "x11" and self.x11_box(pid) is None):
            return None
        (wid, info), = new.items()
        kind = {0: "wayland", 1: "x11"}.get(info.get("client-type"))
        assert kind == self.client, "the program's window is a %s client's, not %s" % (kind, self.client)
        return GnomeWindow(self, wid, pid)

    def screen(self):
        from gi.repository import GLib
        return self.shot("Screenshot", GLib.Variant("(bbs)", (False, False, str(self.picture_path()))))

    def picture_path(self):
        return self.dir / ("picture-%d.png" % next(self.pictures))

    def shot(self, method, args):
        """A picture gnome-shell takes into a file."""
        taken, path = self.bus.call(*self.SCREENSHOT, method, args)
        assert taken, "gnome-shell took no picture (%s)" % method
        path = pathlib.Path(path)
        try:
            return _png(path.read_bytes())
        finally:
            path.unlink(missing_ok=True)


class GnomeWindow:
    """A window as gnome-shell has it: the frame the user sees, with its title bar (the
    program's own on Wayland, mutter's through XWayland). Through XWayland, where the
    program's window is and its size are XWayland's; on Wayland, gnome-shell tells only the
    frame, which Qt draws around the program's content: a title bar on top and one border on
    the other three sides, measured once a session against the first program's content in
    the tree, and taken off every frame from then on. A picture is of the window that has the keyboard, or (through
    XWayland) of the screen: a window picture of an X11 window not yet drawn crashes
    gnome-shell 43."""

    def __init__(self, session, wid, pid):
        self.session = session
        self.id = wid
        self.pid = pid

    def info(self):
        info = self.session.windows().get(self.id)
        assert info is not None, "gnome-shell has no window of the program any more"
        return info

    def frame(self):
        info = self.info()
        return info["width"], info["height"]

    def learn(self, content):
        """The size of the first program's content as its accessibility tree has it, once it
        is on the tree: what the frame then has around it is Qt's decoration, the same for
        every program of the session after it, whose frames it judges."""
        if self.session.client == "x11" or self.session.decoration is not None:
            return
        width, height = self.frame()
        side, extra = divmod(width - content[0], 2)
        top = height - content[1] - side
        assert not extra and 0 <= side < top <= 100 * self.session.scale, \
            "a frame of %dx%d around content of %dx%d is no title bar on top and one border around" % (
                width, height, content[0], content[1])
        self.session.decoration = (side, top, side, side)

    def inside(self, width, height):
        """Where the program's own content is in a frame of this size: (x, y, width,
        height); the whole frame until the decoration is known."""
        left, top, right, bottom = self.session.decoration or (0, 0, 0, 0)
        return left, top, width - left - right, height - top - bottom

    def size(self):
        if self.session.client == "x11":
            box = self.session.x11_box(self.pid)
            assert box, "XWayland has no window of the program's"
            return box[2:]
        return self.inside(*self.frame())[2:]

    def visible(self):
        return self.size()

    def title(self):
        return self.info()["title"]

    def framed(self):
        """The window with its frame, as a user sees it."""
        from gi.repository import GLib
        # gnome-shell takes the picture of the window that has the keyboard.
        until(lambda: self.info().get("has-focus"), "the program's window having the keyboard, for a picture", 30)
        return self.session.shot("ScreenshotWindow", GLib.Variant("(bbbs)", (
            False, False, False, str(self.session.picture_path()))))

    def picture(self):
        if self.session.client == "x11":
            box = self.session.x11_box(self.pid)
            assert box, "XWayland has no window of the program's"
            x, y, width, height = box
            return self.session.screen().crop((x, y, x + width, y + height))
        framed = self.framed()
        frame = self.frame()
        # Qt 6.8's decoration (GNOME 48) draws a shadow outside the frame, as wide on every side.
        shadow = framed.size[0] - frame[0]
        assert shadow % 2 == 0 and 0 <= shadow == framed.size[1] - frame[1], \
            "gnome-shell's picture of the window is %s, its frame %s" % (framed.size, frame)
        framed = framed.crop((shadow // 2, shadow // 2, shadow // 2 + frame[0], shadow // 2 + frame[1]))
        x, y, width, height = self.inside(*framed.size)
        return framed.crop((x, y, x + width, y + height))

    def key(self, key):
        self.session.key(key)

    def close(self):
        # GNOME's own key for closing the window that has the keyboard.
        self.session.key("alt+F4")

    def resize_requests(self, big, small):
        """What GNOME offers to give a window another size: maximising it (Super+Up, and
        Alt+F10, which toggles); back by Super+Down. (Its keyboard resize, Alt+F8, does not
        start for a window of a fixed size: the arrows and Return after it would go to the
        program.)"""
        def keys(key):
            return lambda: self.session.key(key)
        if big == small:
            return [("Super+Down", big, keys("super+Down"))]
        return [("Super+Up", big, keys("super+Up")), ("Alt+F10", big, keys("alt+F10"))]

    def handled(self):
        # gnome-shell takes the keys in order, before the ones sent after them.
        pass

    def desktop_id(self):
        info = self.info()
        # For a Wayland window, its app_id; through XWayland, its WM_CLASS's class.
        return ("WM_CLASS" if info.get("client-type") == 1 else "app_id"), info.get("wm-class")


class Plasma(Desktop):
    """KDE Plasma's kwin, nested on an Xvfb, with XWayland; its windows through a KWin script,
    which the suite loads for each question (org.kde.kwin.Scripting) and which prints its
    answer. Plasma 5's scripts list the windows with clientList, 6's with windowList."""
    name = "kde"
    desktop = {"XDG_CURRENT_DESKTOP": "KDE", "XDG_SESSION_DESKTOP": "KDE", "DESKTOP_SESSION": "plasma",
               "KDE_FULL_SESSION": "true"}

    def start(self):
        self.host = start_xvfb(self)
        # No key repeat, no animations, as for GNOME.
        (self.home / "config" / "kcminputrc").write_text("[Keyboard]\nKeyRepeat=nothing\n")
        (self.home / "config" / "kdeglobals").write_text("[KDE]\nAnimationDurationFactor=0\n")
        self.bus = Bus(self, "desktop-bus")
        kwin = self.kwin_binary()
        env_file = self.dir / "kwin-session.env"
        env = dict(self.desktop_env(), DBUS_SESSION_BUS_ADDRESS=self.bus.address, DISPLAY=self.host,
                   KWIN_WAYLAND_NO_PERMISSION_CHECKS="1", QT_LOGGING_RULES="kwin_scripting.debug=true",
                   KDE_SESSION_VERSION=self.kwin_version().split(".")[0])
        self.log = self.dir / "kwin.log"
        # Its session's command is told the XWayland display kwin gives the programs it starts.
        self.kwin = self.spawn([kwin, "--x11-display", self.host, "--xwayland", "--socket", "wayland-quillmark",
                                "--width", str(SCREEN[0]), "--height", str(SCREEN[1]), "--no-lockscreen",
                                "--no-global-shortcuts", "--no-kactivities", "--exit-with-session",
                                "sh -c 'env >%s.new && mv %s.new %s && exec sleep infinity'"
                                % (env_file, env_file, env_file)], open(self.log, "w"), env=env)
        self.bus.serves = (self.kwin, self.log)

        def ready():
            return self.kwin.poll() is not None or (env_file.exists() and self.bus.answers(
                "org.kde.KWin", "/Scripting", "org.freedesktop.DBus.Introspectable", "Introspect"))
        until(ready, "kwin starting", 60, lambda: self.log_tail("kwin.log"))
        if self.kwin.poll() is not None:
            raise RuntimeError("kwin ended with status %d: %s" % (self.kwin.returncode, self.log_tail("kwin.log", 15)))
        told = dict(line.split("=", 1) for line in env_file.read_text().splitlines() if "=" in line)
        self.env["WAYLAND_DISPLAY"] = str(self.dir / "wayland-quillmark")
        self.x_display, self.xauthority = told.get("DISPLAY"), told.get("XAUTHORITY") or None
        if not self.x_display:
            raise RuntimeError("kwin gave its session no XWayland display: %s" % self.log_tail("kwin.log", 15))
        self.dpi_for_x11()
        self.scripts = itertools.count()

    def kwin_binary(self):
        """kwin_wayland, or a copy of it without its file capability (cap_sys_resource), which
        a sandbox that does not grant it refuses to run."""
        kwin = shutil.which("kwin_wayland")
        if kwin is None:
            raise RuntimeError("no kwin_wayland here (kwin-wayland is not installed)")
        try:
            run([kwin, "--version"], 30)
        except PermissionError:
            copy = self.dir / "kwin_wayland"
            shutil.copy(kwin, copy)
            kwin = str(copy)
        self.kwin_path = kwin
        return kwin

    def kwin_version(self):
        return output([self.kwin_path, "--version"], env=dict(self.desktop_env())).split()[-1]

    def describe(self):
        return "Wayland, KDE Plasma's kwin %s, nested on Xvfb" % self.kwin_version()

    def script(self, body):
        """Runs BODY (JavaScript, with the list of windows in windows) in kwin; what it returns."""
        from gi.repository import GLib
        number = next(self.scripts)
        mark = "quillmark-answer-%d " % number
        path = self.dir / ("script-%d.js" % number)
        # The mark made as it runs: nothing kwin says of the script's source can pass for it.
        path.write_text("(function () {\n    var windows = workspace.windowList ? workspace.windowList()"
                        " : workspace.clientList();\n    var answer = (function () {\n%s\n    })();\n"
                        "    print(\"quillmark-answer-\" + %d + \" \" + JSON.stringify(answer === undefined ? null : answer));\n})();\n"
                        % (body, number))
        plugin = "quillmark-%d" % number
        self.bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                      GLib.Variant("(ss)", (str(path), plugin)))
        # Runs every script loaded and not yet running: Plasma 5 and 6 name a script's own
        # object differently.
        self.bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "start")
        said = []

        def answered():
            text = self.log.read_text(errors="replace")
            at = text.rfind(mark)
            if at >= 0 and "\n" in text[at:]:
                said[:] = [text[at + len(mark):text.index("\n", at)]]
            return bool(said)
        until(answered, "kwin running the suite's script", 30, lambda: self.log_tail("kwin.log"))
        self.bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
                      GLib.Variant("(s)", (plugin,)))
        path.unlink()
        return json.loads(said[0])

    WINDOW = """function box(g) { return g ? [g.x, g.y, g.width, g.height] : null; }
        function about(w) {
            return {pid: w.pid, caption: w.caption, resourceClass: String(w.resourceClass),
                    desktopFileName: String(w.desktopFileName || ""), frame: box(w.frameGeometry),
                    buffer: box(w.bufferGeometry), client: box(w.clientGeometry), active: w.active,
                    maximizable: w.maximizable, resizeable: w.resizeable};
        }"""

    def windows(self, where="true", then=""):
        """Every window of kwin's for which WHERE (JavaScript, of w) holds; THEN done to each."""
        return self.script("%s\n var found = [];\n for (var i = 0; i < windows.length; i++) {\n"
                           " var w = windows[i];\n if (!(%s)) continue;\n %s;\n found.push(about(w));\n }\n"
                           " return found;" % (self.WINDOW, where, then))

    def window(self, pid):
        found = self.windows("w.pid == %d && String(w.caption).indexOf('Quillmark') == 0" % pid)
        return PlasmaWindow(self, pid) if found else None

    def screen(self):
        return _png(run(["import", "-window", "root", "png:-"], 30, env=dict(self.tool_env(), DISPLAY=self.host),
                        text=False).stdout)

    def key(self, key):
        # To kwin's window on the Xvfb, which gives it to the window that has the keyboard.
        run(["xdotool", "key", key], 10, env=dict(self.tool_env(), DISPLAY=self.host))


class PlasmaWindow:
    """A window as kwin has it: its frame with Breeze's title bar, and the program's surface
    inside."""

    def __init__(self, session, pid):
        self.session = session
        self.pid = pid
        self.where = "w.pid == %d && String(w.caption).indexOf('Quillmark') == 0" % pid

    def info(self, then=""):
        found = self.session.windows(self.where, then)
        assert found, "kwin has no window of the program any more"
        return found[0]

    def box(self):
        """Where the program's surface is on the screen, and its size. Plasma 6 tells it
        (clientGeometry); Plasma 5 tells the buffer, which for a Wayland window is the
        surface, and for an X11 window its frame: there XWayland tells."""
        info = self.info()
        if info["client"]:
            return tuple(info["client"])
        if self.session.client == "wayland":
            return tuple(info["buffer"])
        box = self.session.x11_box(self.pid)
        assert box, "XWayland has no window of the program's"
        return box

    def size(self):
        return self.box()[2:]

    def visible(self):
        return self.size()

    def title(self):
        return self.info()["caption"]

    def picture(self):
        x, y, width, height = self.box()
        return self.session.screen().crop((x, y, x + width, y + height))

    def framed(self):
        x, y, width, height = self.info()["frame"]
        return self.session.screen().crop((x, y, x + width, y + height))

    def key(self, key):
        self.session.key(key)

    def close(self):
        self.info("w.closeWindow()")

    def resize_requests(self, big, small):
        """kwin sizing the frame so that the inside would be the size asked for, and
        maximising the window."""
        def resize(size):
            def request():
                x, y, width, height = self.box()
                fx, fy, fwidth, fheight = self.info()["frame"]
                self.info("w.frameGeometry = {x: %d, y: %d, width: %d, height: %d}"
                          % (fx, fy, size[0] + fwidth - width, size[1] + fheight - height))
            return request
        requests = [("kwin frameGeometry %dx%d" % big, big, resize(big)),
                    ("kwin frameGeometry %dx%d" % small, small, resize(small))]
        if big != small:
            requests.append(("kwin setMaximize", big, lambda: self.info("w.setMaximize(true, true)")))
        return requests

    def handled(self):
        # The script's answer comes once kwin has dealt with the request.
        pass

    def desktop_id(self):
        info = self.info()
        if self.session.client == "x11":
            return "WM_CLASS", info["resourceClass"]
        return "app_id", info["desktopFileName"]
