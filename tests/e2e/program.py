# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""The program under test, as a user and a screen reader meet it: started in a session, found
through its accessibility tree (AT-SPI), its controls worked by the pointer or the keyboard,
what they say read from the tree, and what only pixels show read from pictures of its window.
"""
import os
import pathlib
import re
import signal
import subprocess

import bounded
import sessions
from bounded import stretched, until

TITLE = "Quillmark V2.0 By:Kestrune"
SAMPLE = "请在此处输入文字"
SIZE = (440, 320)
CHECK_BOXES = ["粗体", "斜体", "下划线"]
COLOURS = ["黑色", "红色", "蓝色"]
BUTTONS = ["确 定", "清 除", "退 出"]
EDITOR = ""
# What the program's exit guard says when it ends a process 5 s after its window closed: where
# Qt's teardown had not ended, or the event loop had not even returned.
GUARD_SAID = {"teardown": "quillmark: the toolkit's teardown had not ended",
              "loop": "quillmark: the event loop had not returned"}
# The programs seen to end after a close, and how many of them the guard ended: the run says so.
EXITS = {"closes": 0, "teardown": 0, "loop": 0, "hung": 0}


class StillRunning(AssertionError):
    pass


A11Y_SERVICE = """<node>
  <interface name="org.a11y.Bus"><method name="GetAddress"><arg type="s" direction="out"/></method></interface>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="read"/>
    <property name="ScreenReaderEnabled" type="b" access="read"/>
  </interface>
</node>"""


class Accessibility:
    """The accessibility bus and its registry, and the suite's own AT-SPI client on it.

    A program finds the bus through its D-Bus session, where a screen reader's session
    announces it (org.a11y.Bus). Qt 5's bridge takes a bus that is there when it starts
    asynchronously, and registers at once, before the connection is made, and never again
    (seen with Qt 5.15.15 on Wayland, and on X11 where no root window property names the
    bus): so each program gets a session of its own, where the bus is announced once its
    window shows, as when a screen reader is started after it."""

    def __init__(self, session):
        from gi.repository import GLib
        self.session = session
        self.GLib = GLib
        self.context = GLib.MainContext.default()
        env = self.bus_env()
        self.daemon = session.spawn_reading(
            ["dbus-daemon", "--config-file=/usr/share/defaults/at-spi2/accessibility.conf", "--nofork",
             "--print-address=1", "--address=unix:path=%s/a11y-bus" % session.dir], "a11y-bus.log", env=env)
        self.bus = session.read_line(self.daemon, "the accessibility bus's address", "a11y-bus.log")
        self.registry = session.spawn(["/usr/libexec/at-spi2-registryd"], open(session.dir / "a11y-registry.log", "w"),
                                      env=dict(env, AT_SPI_BUS_ADDRESS=self.bus))
        os.environ["AT_SPI_BUS_ADDRESS"] = self.bus
        os.environ.pop("DISPLAY", None)
        import pyatspi
        self.pyatspi = pyatspi
        a11y_bus = connect(self.bus)
        until(lambda: answer(a11y_bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                             "org.a11y.atspi.Accessible", "GetChildren"),
              "the accessibility registry starting", 30, lambda: session.log_tail("a11y-registry.log"))
        # Listening is what brings the program's events here; each one wakes a wait.
        self.events = 0
        for kind in ("object:state-changed", "object:children-changed", "focus:",
                     "object:text-attributes-changed", "object:bounds-changed", "window:"):
            pyatspi.Registry.registerEventListener(self.heard, kind)
        bounded.waiter.pump = self.pump

    def bus_env(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["XDG_RUNTIME_DIR"] = self.session.env["XDG_RUNTIME_DIR"]
        return env

    def program_session(self, folder):
        """A D-Bus session for one program: its address, and a function that announces the
        accessibility bus on it."""
        from gi.repository import Gio
        daemon = self.session.spawn_reading(["dbus-daemon", "--session", "--nofork", "--nosyslog",
                                             "--print-address=1"], folder.name + "-session.log",
                                            env=self.bus_env())
        address = self.session.read_line(daemon, "the program's D-Bus session", folder.name + "-session.log")
        GLib = self.GLib

        def announce():
            bus = connect(address)
            info = Gio.DBusNodeInfo.new_for_xml(A11Y_SERVICE)
            for interface in info.interfaces:
                bus.register_object("/org/a11y/bus", interface,
                                    lambda *call: call[-1].return_value(GLib.Variant("(s)", (self.bus,))),
                                    lambda *_: GLib.Variant("b", True), None)
            reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "RequestName", GLib.Variant("(su)", ("org.a11y.Bus", 4)), None,
                                  Gio.DBusCallFlags.NONE, int(stretched(10) * 1000), None)
            assert reply.unpack() == (1,), "org.a11y.Bus not ours on the program's session: %s" % reply
            return bus
        return address, announce, daemon

    def heard(self, event):
        self.events += 1

    def pump(self, seconds):
        """Hands the time to the bus until an event or SECONDS."""
        source = self.GLib.timeout_source_new(max(1, int(seconds * 1000)))
        source.set_callback(lambda *_: False)
        source.attach(self.context)
        before = self.events
        while self.events == before and not source.is_destroyed():
            self.context.iteration(True)
        source.destroy()

    def application(self, pid):
        """The program's application on the bus; what the bus had instead is kept in seen."""
        desktop = self.pyatspi.Registry.getDesktop(0)
        self.seen = []
        for app in desktop:
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
                self.seen.append("%s (process %s)" % (app.name, app.get_process_id()) if app else "None")
            except Exception as error:
                self.seen.append("(not read: %s)" % error)
        return None


def connect(address):
    from gi.repository import Gio
    flags = Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def answer(bus, name, path, interface, method):
    """The answer to a call, or None while the service is not there yet."""
    from gi.repository import Gio, GLib
    try:
        return bus.call_sync(name, path, interface, method, None, None, Gio.DBusCallFlags.NO_AUTO_START,
                             int(stretched(5) * 1000), None).unpack()
    except GLib.Error:
        return None


def states(acc):
    import pyatspi
    return {pyatspi.stateToString(s) for s in acc.getState().getStates()}


def actions(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def dump(acc, depth=0):
    lines = ["%s%s %r states=[%s] actions=[%s]" % ("  " * depth, acc.getRoleName(), acc.name,
                                                   ", ".join(sorted(states(acc))),
                                                   ", ".join(actions(acc)))]
    for child in acc:
        lines += dump(child, depth + 1)
    return lines


class Program:
    """One start of the program. Where its window is the display system's; where its
    controls are, what is checked and focused, and how its text is styled, its accessibility
    tree's."""
    tree = True

    def __init__(self, config, session, a11y, folder):
        self.config = config
        self.session = session
        self.a11y = a11y
        self.folder = folder
        self.process = None
        self.status = None
        self.window = None
        self.app = None
        self.stderr_path = folder / "stderr"
        self.announced = None

    # Starting and ending.

    def start(self, args=()):
        env = dict(os.environ)
        env.update(self.session.env)
        env.pop("AT_SPI_BUS_ADDRESS", None)
        for name, value in self.session.program_env().items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        address, announce, self.bus_daemon = self.a11y.program_session(self.folder)
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        # Qt's bridge waits for a screen reader otherwise.
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        # A desktop session has a UTF-8 locale; a new system's shell may have none.
        env.setdefault("LANG", "C.UTF-8")
        env.update(self.config.program_env)
        self.stderr = open(self.stderr_path, "wb")
        starting = getattr(self.session, "starting", None)
        if starting:
            starting()
        self.process = subprocess.Popen(self.config.launcher + [self.config.program] + list(args),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr, env=env, cwd=str(self.folder),
                                        preexec_fn=self.prepare)
        self.shown(announce)
        return self

    def prepare(self):
        """In the child about to become the program. Held off, the exit guard's alarm stays
        pending: a teardown that hangs then stays for the test to see."""
        sessions.ends_with_us()
        if self.config.hold_guard:
            signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGALRM})

    def shown(self, announce):
        """Waits until the display system has the program's window and it shows more than a
        blank; then, the accessibility bus announced, until the program is on it with its
        dialog showing and active (given the keyboard by the window manager or compositor)."""
        def window():
            if self.process.poll() is not None:
                return True
            self.window = self.session.window(self.process.pid)
            return self.window is not None and len(self.window.picture().getcolors(1 << 24)) > 2
        until(window, "the program's window showing", 60, self.said)
        self.alive("its window showed")
        self.announced = announce()

        def on_bus():
            if self.process.poll() is not None:
                return True
            self.app = self.a11y.application(self.process.pid)
            return self.app is not None and {"showing", "active"} <= states(self.app[0])
        until(on_bus, "the program on the accessibility bus, its window showing and active", 60,
              lambda: "the bus had: %s; %s" % (", ".join(self.a11y.seen) or "no application",
                                               self.said()))
        self.alive("it was on the accessibility bus")
        self.dialog = self.app[0]
        # Where the display system tells only the frame, which the program draws itself.
        learn = getattr(self.window, "learn", None)
        if learn:
            learn(self.dialog_size())
        self.controls = {child.name: child for child in self.dialog}
        self.client = self.platform()

    def alive(self, before):
        if self.process.poll() is not None:
            raise AssertionError("the program ended with status %d before %s: %s"
                                 % (self.process.returncode, before, self.own_stderr()))

    def maps(self):
        """What the program has mapped: under qemu too, the libraries by their files."""
        return pathlib.Path("/proc/%d/maps" % self.process.pid).read_text()

    def platform(self):
        """Which of Qt's platform plugins the program loaded: x11 or wayland."""
        maps = self.maps()
        if "platforms/libqwayland" in maps:
            return "wayland"
        if "platforms/libqxcb" in maps:
            return "x11"
        return None

    def loaded(self):
        """The Qt the program maps, and its platform plugin: what the run judged."""
        maps = self.maps()
        core = re.search(r"(/\S*/libQt[56]Core\.so\S*)$", maps, re.M)
        plugin = re.search(r"platforms/(libq\S*\.so)$", maps, re.M)
        if not core:
            return None
        return "%s for %s, platform plugin %s" % (
            core.group(1).split(".so.")[-1], pathlib.Path(core.group(1)).parent.name,
            plugin.group(1) if plugin else "none")

    def ended(self, how, seconds=None):
        """Waits for the program to end after closing it by HOW; its exit status."""
        seconds = 15 if seconds is None else seconds
        try:
            self.status = self.process.wait(bounded.left(stretched(seconds)))
        except subprocess.TimeoutExpired:
            raise StillRunning("still running %s s after closing by %s"
                               % (stretched(seconds), how)) from None
        self.finish()
        # The guard is armed for a Wayland client only.
        EXITS["closes"] += self.client == "wayland"
        guarded = self.guarded()
        assert guarded is None or (self.client == "wayland" and not self.config.hold_guard), \
            "the exit guard ended the program (%s) after closing by %s, where it %s" % (
                guarded, how, "was held off" if self.config.hold_guard else "is never armed")
        if guarded:
            EXITS[guarded] += 1
            # Ended by the guard, the process skipped what comes after its teardown.
            assert not self.config.leak_check, \
                "after closing by %s the exit guard ended the program: its leak check never ran" % how
        return self.status

    def guarded(self):
        """Where the exit guard ended the program, if it did: "teardown" or "loop"."""
        text = self.stderr_path.read_text(errors="replace") if self.stderr_path.exists() else ""
        for where, said in GUARD_SAID.items():
            if any(line.startswith(said) for line in text.splitlines()):
                return where
        return None

    def finish(self):
        """Its D-Bus session and its files go with it."""
        if self.announced is not None:
            self.announced.close_sync(None)
            self.announced = None
        if self.bus_daemon.poll() is None:
            self.bus_daemon.kill()
            self.bus_daemon.wait()
        self.stderr.close()

    def own_stderr(self):
        """What the program wrote to stderr, less the toolkit's lines the sessions make it say:
        newer sway (1.10) sends a keymap of format 0 while one of wtype's virtual keyboards
        goes and the next comes; started as a desktop starts it without Qt's Wayland plugin,
        Qt says that it falls back to XWayland; Qt 6.8 under GNOME 48 now and then warns of a
        text input leave event for no surface (once in 162 starts). The exit guard's line is
        counted apart."""
        text = self.stderr_path.read_text(errors="replace") if self.stderr_path.exists() else ""
        toolkit = [r"^qt\.qpa\.wayland: unknown keymap format: 0$",
                   r"^qt\.qpa\.wayland\.textinput: .*zwp_text_input_v3_leave\(wl_surface\*\) Got leave event for surface 0x0 ",
                   "^" + re.escape(GUARD_SAID["teardown"]),
                   "^" + re.escape(GUARD_SAID["loop"])]
        if self.config.expect_client == "x11":
            toolkit.append(r'^qt\.qpa\.plugin: Could not find the Qt platform plugin "wayland" in ""$')
        lines = [line for line in text.splitlines()
                 if not any(re.match(pattern, line) for pattern in toolkit)]
        return "\n".join(lines)

    def close(self, how, seconds=None, check=True):
        """Closes the window by ok, exit, esc or wm (the window manager's close), and checks
        that the program ends with status 0 and says nothing; without check, its status."""
        if how == "ok":
            self.use("确 定")
        elif how == "exit":
            self.use("退 出")
        elif how == "esc":
            self.key("Escape")
        else:
            self.window.close()
        status = self.ended(how, seconds)
        if not check:
            return status
        # Qt's teardown may hang (the guard is there for that); a loop that has not returned
        # is the program not quitting when its window closed. (Where the run is slowed, the
        # guard's 5 s, which nothing stretches, may pass before a sound loop returns.)
        assert self.guarded() != "loop" or bounded.FACTOR > 1, \
            "closing by %s did not end the event loop: the exit guard ended the program 5 s later" % how
        assert status == 0, "closing by %s ended the program with status %d; its stderr: %s" % (
            how, status, self.own_stderr())
        assert self.own_stderr() == "", "the program wrote to stderr: " + self.own_stderr()

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        if self.process:
            self.finish()

    # The tree.

    def checked(self):
        return {name for name in CHECK_BOXES + COLOURS if "checked" in states(self.controls[name])}

    def focused(self):
        return [name for name, acc in self.controls.items() if "focused" in states(acc)]

    def text(self):
        return self.controls[EDITOR].queryText().getText(0, -1)

    def styling(self):
        """The text's weight, style, underline and size as the tree reports them; None where
        an attribute is not reported."""
        attributes, _, _ = self.controls[EDITOR].queryText().getAttributeRun(0, False)
        pairs = dict(a.split(":", 1) for a in attributes)
        return {name: pairs.get(name) for name in ("weight", "style", "underline", "size")}

    def until_checked(self, want, after):
        until(lambda: self.checked() == set(want), "after %s, %s checked" % (after, sorted(want)),
              10, lambda: "checked: %s" % sorted(self.checked()))

    def until_focused(self, name, after):
        until(lambda: self.focused() == [name], "after %s, the focus on %r" % (after, name), 10,
              lambda: "focused: %s" % self.focused())

    def until_styled(self, want, after):
        until(lambda: self.styling() == want, "after %s, the text %s" % (after, want), 10,
              lambda: "it is %s" % self.styling())

    # Input.

    def dialog_size(self):
        """The dialog's size as the program has it, from the tree."""
        import pyatspi
        box = self.dialog.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return box.width, box.height

    def sync(self):
        """Waits until the program has taken all the display system sent it before, and
        painted it: it takes its events in order, and then Tab and Shift+Tab, which move the
        focus on and back, each move seen in the tree and in a picture that differs from the
        one before it. Returns the last picture, of a frame painted after all of it."""
        here = self.focused()
        assert here and here[0] != EDITOR, "sync needs the focus outside the editor: %s" % here
        shown = self.picture()
        self.key("Tab")
        until(lambda: self.focused() != here, "the focus moving on from %s after Tab" % here, 10)
        shown = self.until_picture(self.picture, lambda i: not identical(i, shown),
                                   "the focus moved by Tab painted")
        self.key("shift+Tab")
        self.until_focused(here[0], "Tab and Shift+Tab")
        return self.until_picture(self.picture, lambda i: not identical(i, shown),
                                  "the focus moved back by Shift+Tab painted")

    def key(self, *keys):
        for key in keys:
            self.window.key(key)

    def act(self, name, action):
        acc = self.controls[name]
        assert action in actions(acc), "%s offers no %s, only %s" % (name, action, actions(acc))
        acc.queryAction().doAction(actions(acc).index(action))

    def extents(self, name):
        """Where the control is inside the window, in the window's own pixels (which the
        display system may scale)."""
        import pyatspi
        # Screen coordinates, as Qt 5 gives for either kind (Qt 6.4's window coordinates are
        # not the control's); where the dialog is, subtracted.
        dialog = self.dialog.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        box = self.controls[name].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        ratio = self.window.size()[0] / dialog.width
        return tuple(round(v * ratio) for v in (box.x - dialog.x, box.y - dialog.y, box.width, box.height))

    def use(self, *names):
        """Works each control as a user does: a click of the real pointer on X11; on Wayland,
        where no pointer device can be made here, by the keyboard."""
        for name in names:
            if self.session.kind == "x11" and self.client != "wayland":
                x, y, w, h = self.extents(name)
                # A check box or radio button takes clicks on its indicator and label, at its
                # left end, not on the empty rest of its row.
                if name in CHECK_BOXES + COLOURS:
                    self.window.click(x + h // 2, y + h // 2)
                else:
                    self.window.click(x + w // 2, y + h // 2)
            else:
                self.use_by_keyboard(name)

    def use_by_keyboard(self, name):
        """Tab to the control (never out of the editor, where Tab types a tab: Shift+Tab
        instead) and Space; a colour by the arrow keys, which choose as they move."""
        stop = name
        steps = 0
        key = "Tab"
        while True:
            focus = self.focused()
            here = focus[0] if focus else None
            if here == name or (name in COLOURS and here in COLOURS):
                break
            if here == EDITOR:
                key = "shift+Tab"
            steps += 1
            assert steps <= 2 * len(self.controls), "Tab and Shift+Tab never reached %r" % stop
            self.key(key)
            until(lambda: self.focused() != focus, "after %s the focus moving on from %s" % (key, focus), 10)
        if name in COLOURS:
            while self.focused()[0] != name:
                here = self.focused()[0]
                arrow = "Right" if COLOURS.index(name) > COLOURS.index(here) else "Left"
                self.key(arrow)
                self.until_focused(COLOURS[COLOURS.index(here) + (1 if arrow == "Right" else -1)], arrow)
            if "checked" not in states(self.controls[name]):
                self.key("space")
        elif name != EDITOR:
            self.key("space")

    # Pictures.

    def picture(self):
        return self.window.picture()

    def editor_picture(self):
        """The editor's inside, below its frame, where the text's pixels are."""
        x, y, w, h = self.extents(EDITOR)
        inset = round(4 * self.config.scale)
        return self.picture().crop((x + inset, y + inset, x + w - inset, y + h - inset))

    def until_picture(self, take, condition, what, seconds=10):
        """Takes pictures until CONDITION holds on one: a change the tree has told of is
        painted a moment after."""
        taken = []

        def holds():
            taken[:] = [take()]
            return condition(taken[0])
        until(holds, what, seconds, lambda: "the last picture: %s" % describe(taken[0]) if taken else "")
        return taken[0]

    def settled(self, take, seconds=30, keys=True):
        """A picture once two taken one after the other are the same. (Under Wine, KEYS says
        whether a round trip of keys may come first.)"""
        last = [take()]

        def same():
            now = take()
            if identical(now, last[0]):
                return True
            last[0] = now
            return False
        until(same, "the window settling", seconds)
        return last[0]

    # For a failure's report.

    def said(self):
        parts = []
        if self.process and self.process.poll() is not None:
            parts.append("it had ended with status %d" % self.process.returncode)
        parts.append("its stderr: %s" % (self.own_stderr()[-2000:] or "(nothing)"))
        return "; ".join(parts)


def colour_count(image, rgb):
    return sum(n for n, c in image.getcolors(1 << 24) if c == rgb)


BLACK, RED, BLUE = (0, 0, 0), (255, 0, 0), (0, 0, 255)


def dark(image):
    """How many pixels are closer to black than to white: the ink of the text."""
    return sum(image.convert("L").point(lambda v: 255 if v < 128 else 0).histogram()[255:])


def identical(a, b):
    return a.size == b.size and a.tobytes() == b.tobytes()


def differing(a, b):
    """How many pixels of two pictures differ, and the box around them."""
    from PIL import ImageChops
    if a.size != b.size:
        return "sizes %s and %s" % (a.size, b.size)
    difference = ImageChops.difference(a, b).convert("L").point(lambda v: 255 if v else 0)
    return "%d pixels in %s" % (difference.histogram()[255], difference.getbbox())


def describe(image):
    return "%dx%d, %d black, %d red, %d blue, %d dark pixels" % (image.size + (
        colour_count(image, BLACK), colour_count(image, RED), colour_count(image, BLUE), dark(image)))


def save(image, path):
    image.save(path)
    return path
