# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""What a screen reader hears of the program and can do with it, through AT-SPI."""
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from program import SAMPLE, TITLE, actions, states
from test_styling import PLAIN

# The window's controls, in the window's order: rows top to bottom, left to right. Roles by
# value: their display names change between at-spi2-core versions.
CONTROLS = [
    (Atspi.Role.CHECK_BOX, "粗体"), (Atspi.Role.CHECK_BOX, "斜体"),
    (Atspi.Role.CHECK_BOX, "下划线"),
    (Atspi.Role.RADIO_BUTTON, "黑色"), (Atspi.Role.RADIO_BUTTON, "红色"),
    (Atspi.Role.RADIO_BUTTON, "蓝色"),
    (Atspi.Role.TEXT, ""),
    (Atspi.Role.PUSH_BUTTON, "确 定"), (Atspi.Role.PUSH_BUTTON, "清 除"),
    (Atspi.Role.PUSH_BUTTON, "退 出"),
]

# Each step: the control, its action, then the controls checked and the text's attributes.
STEPS = [
    ("粗体", "Toggle", {"粗体", "黑色"}, dict(PLAIN, weight="bold")),
    ("斜体", "Toggle", {"粗体", "斜体", "黑色"}, dict(PLAIN, weight="bold", style="italic")),
    ("下划线", "Toggle", {"粗体", "斜体", "下划线", "黑色"},
     dict(PLAIN, weight="bold", style="italic", underline="single")),
    ("红色", "Toggle", {"粗体", "斜体", "下划线", "红色"},
     dict(PLAIN, weight="bold", style="italic", underline="single")),
    ("蓝色", "Toggle", {"粗体", "斜体", "下划线", "蓝色"},
     dict(PLAIN, weight="bold", style="italic", underline="single")),
    ("粗体", "Toggle", {"斜体", "下划线", "蓝色"}, dict(PLAIN, style="italic", underline="single")),
    ("下划线", "Toggle", {"斜体", "蓝色"}, dict(PLAIN, style="italic")),
    ("清 除", "Press", {"黑色"}, PLAIN),
    ("下划线", "Toggle", {"下划线", "黑色"}, dict(PLAIN, underline="single")),
    ("红色", "Toggle", {"下划线", "红色"}, dict(PLAIN, underline="single")),
    ("清 除", "Press", {"黑色"}, PLAIN),
]


def test_screen_reader(tree, program):
    assert program.app.childCount == 1, "the application has %d windows" % program.app.childCount
    assert program.dialog.getRole() == Atspi.Role.DIALOG, program.dialog.getRoleName()
    assert program.dialog.name == TITLE
    assert [(child.getRole(), child.name) for child in program.dialog] == CONTROLS
    editor = states(program.controls[""])
    assert {"editable", "multi line"} <= editor, "the editor is %s" % sorted(editor)
    assert program.text() == SAMPLE
    assert program.checked() == {"黑色"}
    assert program.styling() == PLAIN
    assert program.focused() == ["粗体"]
    # What it can do.
    for name, action, checked, styled in STEPS:
        program.act(name, action)
        program.until_checked(checked, "%s on %s" % (action, name))
        program.until_styled(styled, "%s on %s" % (action, name))
    # The way a screen reader moves the focus: away from where it starts, and back.
    program.act("退 出", "SetFocus")
    program.until_focused("退 出", "SetFocus on 退 出")
    program.act("粗体", "SetFocus")
    program.until_focused("粗体", "SetFocus on 粗体")
    program.act("确 定", "Press")
    assert program.ended("Press on 确 定") == 0
    assert program.own_stderr() == ""
