# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""The desktop matches the window to the program's entry, and through it to its name and
icon: by the app_id on Wayland, by WM_CLASS (the entry's StartupWMClass) on X11. The entry's own
id and the AppStream launchable name the same."""
import pathlib
import re

PACKAGING = pathlib.Path(__file__).resolve().parents[2] / "packaging"


def test_desktop_id(native, program):
    entries = list(PACKAGING.glob("*.desktop"))
    assert len(entries) == 1, "not one desktop entry in packaging/: %s" % entries
    entry = entries[0]
    desktop_id = entry.name[:-len(".desktop")]
    metainfo = (PACKAGING / (desktop_id + ".metainfo.xml")).read_text()
    launchable = re.search(r'<launchable type="desktop-id">(.*)</launchable>', metainfo)
    assert launchable and launchable.group(1) == entry.name
    what, seen = program.window.desktop_id()
    if what == "WM_CLASS":
        wm_class = re.search(r"^StartupWMClass=(.*)$", entry.read_text(), re.M)
        assert wm_class, "%s has no StartupWMClass" % entry.name
        assert seen == wm_class.group(1), "the window's WM_CLASS is %r, the entry's %r" % (seen, wm_class.group(1))
    else:
        assert seen == desktop_id, "the window's app_id is %r, the entry's id %s" % (seen, desktop_id)
    program.close("esc")
