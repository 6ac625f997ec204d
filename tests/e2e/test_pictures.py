# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""The pictures of README.md and docs/, taken from the real program with its window manager's
frame (scripts/screenshot): as it starts (--picture), and bold, italic, underlined and red
(--styled-picture). Only a program that then ends on Esc with status 0 replaces a picture."""
import pathlib

from test_styling import red


def pytest_generate_tests(metafunc):
    option = metafunc.config.option
    asked = [(path, False) for path in option.picture or []] + [(path, True) for path in option.styled_picture or []]
    metafunc.parametrize("path,styled", asked, ids=[pathlib.Path(path).name for path, _ in asked])


def test_picture(start, path, styled):
    program = start()
    # No key's trace, such as Windows' focus cues, in a picture of the window as it starts.
    program.settled(program.picture, keys=False)
    if styled:
        program.use("粗体", "斜体", "下划线", "红色")
        program.until_checked({"粗体", "斜体", "下划线", "红色"}, "styling")
        program.until_picture(program.editor_picture, red, "the styling showing")
        program.settled(program.picture, keys=False)
    framed = program.window.framed()
    program.close("esc")
    framed.save(pathlib.Path(path))
