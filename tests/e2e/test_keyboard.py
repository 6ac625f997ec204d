# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""The keyboard: the focus chain, the choices made by keys, and typing."""
from bounded import until
from program import SAMPLE, dark, identical
from test_styling import PLAIN, blue, red

# Each key, and the control that has the focus afterwards, from 粗体. Tab lands on the chosen
# colour and the arrows move the choice; in the editor Tab is a character, as in any Qt text
# editor, so the way on from there is Shift+Tab, round the other way.
FOCUS_CHAIN = [
    ("Tab", "斜体"), ("Tab", "下划线"), ("Tab", "黑色"), ("Right", "红色"), ("Right", "蓝色"),
    ("Left", "红色"), ("Tab", ""), ("Tab", ""), ("shift+Tab", "红色"), ("shift+Tab", "下划线"),
    ("shift+Tab", "斜体"), ("shift+Tab", "粗体"), ("shift+Tab", "退 出"), ("shift+Tab", "清 除"),
    ("shift+Tab", "确 定"), ("shift+Tab", ""), ("shift+Tab", "红色"),
]


def test_focus_chain(tree, program):
    program.until_focused("粗体", "the start")
    for step, (key, want) in enumerate(FOCUS_CHAIN):
        program.key(key)
        if (key, want) == ("Tab", "") and FOCUS_CHAIN[step - 1][1] == "":
            until(lambda: "\t" in program.text(), "Tab in the editor typing a tab", 10,
                  lambda: "the text: %r" % program.text())
        program.until_focused(want, key)
    assert program.checked() == {"红色"}, "the arrows left %s chosen" % program.checked()
    program.close("esc")


def test_styled_by_keyboard(program):
    """Space ticks, the arrows choose: the result looks exactly as the same choices made by
    the pointer (or, on Wayland, by keys the other way round)."""
    start = program.settled(program.editor_picture)
    for keys, checked in [(["space"], {"粗体", "黑色"}), (["Tab", "space"], {"粗体", "斜体", "黑色"}),
                          (["Tab", "space"], {"粗体", "斜体", "下划线", "黑色"}),
                          (["Tab", "Right"], {"粗体", "斜体", "下划线", "红色"})]:
        program.key(*keys)
        program.until_checked(checked, " ".join(keys))
    program.until_styled(dict(PLAIN, weight="bold", style="italic", underline="single"), "the keys")
    by_keys = program.until_picture(program.editor_picture, red, "the keys' styling showing")
    program.key("Right")
    program.until_checked({"粗体", "斜体", "下划线", "蓝色"}, "Right")
    program.until_picture(program.editor_picture, blue, "Right's blue showing")
    program.key("Left")
    program.until_checked({"粗体", "斜体", "下划线", "红色"}, "Left")
    program.until_picture(program.editor_picture, lambda i: identical(i, by_keys), "Left's red showing as before")
    program.use("清 除")
    program.until_checked({"黑色"}, "清 除")
    program.until_picture(program.editor_picture, lambda i: identical(i, start), "清 除 bringing the text back")
    program.use("粗体", "斜体", "下划线", "红色")
    program.until_checked({"粗体", "斜体", "下划线", "红色"}, "the same by use")
    program.until_picture(program.editor_picture, lambda i: identical(i, by_keys),
                          "the same styling looking the same as by the keys")
    program.close("esc")


def test_typing(tree, program):
    """Typed into: the letters show and are in the text, Backspace takes them away again, and
    Shift+Tab leaves the editor, where Tab would type a tab."""
    start = program.settled(program.editor_picture)
    program.use("")
    program.until_focused("", "going to the editor")
    program.key("q", "u", "i", "l", "l")
    until(lambda: "quill" in program.text(), "the letters typed in the text", 10,
          lambda: "the text: %r" % program.text())
    leave(program)
    typed = program.settled(program.editor_picture)
    assert dark(typed) >= dark(start) + 100 * program.config.scale ** 2, \
        "the letters typed do not show: %d dark pixels, %d before" % (dark(typed), dark(start))
    program.key("Tab")
    program.until_focused("", "Tab back into the editor")
    program.key(*["BackSpace"] * 5)
    until(lambda: program.text() == SAMPLE, "Backspace taking the letters away", 10,
          lambda: "the text: %r" % program.text())
    leave(program)
    program.until_picture(program.editor_picture, lambda i: identical(i, start),
                          "the editor as it started")
    program.close("esc")


def leave(program):
    """Shift+Tab out of the editor; its caret blinks while it has the focus."""
    program.key("shift+Tab")
    until(lambda: program.focused() not in ([], [""]), "Shift+Tab leaving the editor", 10,
          lambda: "focused: %s" % program.focused())
