# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""The window: its title, its fixed size as the display system has it and as drawn, kept when
the window manager or the compositor asks for another, and the platform it runs on."""
from conftest import big_and_small
from program import TITLE, differing, identical


def test_title(program):
    if program.tree:
        assert program.dialog.name == TITLE
    assert program.window.title() == TITLE


def test_platform(native, program, config, session):
    """A native client where the session is Wayland: Qt's Wayland plugin, an xdg-shell
    surface; started as a desktop starts it, the client the run expects. (Where the harness
    names the platform, the client is the one it named; the plugins loaded are the program's.)"""
    want = config.expect_client or session.client
    assert program.client == want, "the program is a client of %s, not %s" % (program.client, want)
    maps = program.maps()
    if want == "wayland":
        assert "libqxcb" not in maps, "the program loaded Qt's X11 plugin"
        if session.name == "sway":
            shell = program.window.node().get("shell")
            assert shell == "xdg_shell", "the window's shell is %r, not xdg_shell" % shell


def test_fixed_size(program, config, session):
    """Larger and smaller, each asked for from the fixed size and judged on its own: a window
    that took one request must not hide behind the next. Under Wine the window manager sizes
    the X window as asked: there what shows of the program's window inside judges."""
    window = program.window
    assert window.size() == config.size
    if session.name == "sway":
        # sway floats a window whose least and greatest sizes are the same, and tiles others.
        assert window.floating(), "sway tiles the window: the program does not say its size is fixed"
    if session.name == "kde":
        info = window.info()
        assert not (info["maximizable"] or info["resizeable"]), \
            "kwin can maximise or resize the window: the program does not say its size is fixed (%s)" % info
    # Once the keys of a first round trip have made the style draw the focus.
    before = program.sync()
    dialog = program.dialog_size() if program.tree else None
    big, small = big_and_small(config)
    requests = window.resize_requests(big, small)
    restore = window.resize_requests(config.size, config.size)[0][2]
    for what, asked, request in requests:
        request()
        window.handled()
        after = program.sync()
        # The program's own size first: the display system may have the last one it drew.
        if program.tree:
            assert program.dialog_size() == dialog, "after %s the dialog is %s, not %s" % (
                what, program.dialog_size(), dialog)
        if session.sizes_window:
            assert window.size() == config.size, "after %s the window is %s" % (what, window.size())
        else:
            assert window.size() in (config.size, asked), "after %s the window is %s" % (what, window.size())
        shown = tuple(map(min, window.visible(), config.size))
        expected = before.crop((0, 0) + shown)
        assert identical(after.crop((0, 0) + shown), expected), \
            "after %s the dialog looks different: %s" % (what, differing(after.crop((0, 0) + shown), expected))
        if shown != config.size or window.size() != config.size:
            # Back to the fixed size, so that the next request starts from it.
            restore()
            window.handled()
            program.sync()
            assert (window.size(), tuple(window.visible())) == (config.size, config.size), \
                "after %s and back, the window is %s, %s of it showing" % (what, window.size(), window.visible())
