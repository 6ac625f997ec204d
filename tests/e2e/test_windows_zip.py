# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""The Windows program as unzipped from its download, seen running under Wine: it loads every
DLL of the zip, from its own folder, and no other DLL but Windows' own; and unzipped where a
Chinese user might put it, on a Chinese Windows, it still finds its plugins and draws its
labels."""
import pathlib
import re
import shutil

from program import BUTTONS, CHECK_BOXES, COLOURS, dark, identical

ZH_CN = {"LANG": "zh_CN.UTF-8", "LC_ALL": "zh_CN.UTF-8"}


def loaded(program):
    """The native DLLs Wine loaded for the program, as Windows names them, with / between."""
    # Lines like: trace:loaddll:build_module Loaded L"Z:\\...\\Qt5Core.dll" at 6A140000: native,
    # where a backslash is doubled and a character beyond ASCII is its code in hex: \7528.
    found = re.findall(r'Loaded L"([^"]*)" at [0-9A-Fa-f]+: native', program.stderr_path.read_text(errors="replace"))
    names = {re.sub(r"\\(\\|[0-9a-fA-F]{4})", lambda m: "/" if m.group(1) == "\\" else chr(int(m.group(1), 16)), path)
             for path in found}
    return {name for name in names if not name.lower().endswith("quillmark.exe")}


def run_from(start, folder, env=None, look=lambda program: None):
    """Started from FOLDER with Wine's list of the DLLs it loads; LOOK at it once its window
    has settled; closed by Esc. The program, and what LOOK said."""
    program = start(program=str(folder / "quillmark.exe"), env=dict(env or {}, WINEDEBUG="+loaddll"))
    program.settled(program.picture)
    seen = look(program)
    status = program.close("esc", check=False)
    assert status == 0, "started from %s, the program ended with status %d" % (folder, status)
    return program, seen


def labels_drawn(program):
    """How much ink each label has: beside each indicator, on each push button. Each on a
    picture where another control has the focus, whose cue would be ink of its own."""
    areas = {}
    for label in CHECK_BOXES + COLOURS + BUTTONS:
        x, y, w, h = program.extents(label)
        if label in BUTTONS:
            areas[label] = (x + w // 2 - 25, y + h // 2 - 8, x + w // 2 + 25, y + h // 2 + 8)
        else:
            areas[label] = (x + w, y - 2, x + w + 50, y + h + 2)
    focused = program.picture()
    program.key("Tab")
    # 粗体's cue gone from its label.
    moved = program.until_picture(program.picture, lambda i: not identical(i.crop(areas["粗体"]), focused.crop(areas["粗体"])),
                                  "the focus moved on from 粗体 by Tab")
    return {label: (dark((moved if label == "粗体" else focused).crop(area)), area) for label, area in areas.items()}


def test_loads_its_own(start, config, session):
    folder = pathlib.Path(config.program).parent
    program, _ = run_from(start, folder)
    here = session.wine.windows_paths(folder)[0].replace("\\", "/").rstrip("/") + "/"
    outside = sorted(path for path in loaded(program) if not path.lower().startswith(here.lower()))
    assert not outside, "the program loads DLLs from outside its folder: %s" % outside
    shipped = {str(path.relative_to(folder)).lower() for path in folder.rglob("*.dll")}
    from_folder = {path[len(here):].lower() for path in loaded(program)}
    assert from_folder == shipped, "the program loads %s from its folder, while the zip ships %s" % (
        sorted(from_folder), sorted(shipped))


def test_chinese_folder(start, config, session):
    chinese = session.prefix / "drive_c" / "用户 程序" / "Quillmark"
    shutil.rmtree(chinese.parent, ignore_errors=True)
    shutil.copytree(pathlib.Path(config.program).parent, chinese)
    program, inks = run_from(start, chinese, ZH_CN, labels_drawn)
    # Wine takes the Windows code page from the locale it runs in.
    said = session.wine.reg("query", r"HKLM\System\CurrentControlSet\Control\Nls\CodePage", "/v", "ACP",
                            env=ZH_CN).stdout
    assert re.search(r"ACP\s+REG_SZ\s+936\b", said), "under zh_CN.UTF-8 Wine's code page is not 936: %s" % said
    dlls = {path.lower() for path in loaded(program)}
    for dll in ("Qt5Core.dll", "platforms/qwindows.dll", "styles/qwindowsvistastyle.dll"):
        assert any(path.endswith("/quillmark/" + dll.lower()) and "用户 程序" in path for path in dlls), \
            "from the Chinese folder the program did not load its own %s: %s" % (dll, sorted(dlls))
    # Chinese Windows has an interface font of its own: each label is judged drawn.
    for label, (ink, area) in inks.items():
        assert ink >= 15, "from the Chinese folder, under zh_CN, the label %s is not drawn: %d dark pixels in %s" % (
            label, ink, area)
