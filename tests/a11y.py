# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""What a screen reader hears of Quillmark and can do with it, through the AT-SPI bus.

Usage: /usr/bin/python3 a11y.py PID
Prints the program's accessible tree, checks it, operates every control through its
accessible action and the keyboard, and finally presses OK, which must end the program.
"""
import subprocess
import sys
import time

import pyatspi

TITLE = "Quillmark V2.0 By:Kestrune"
SAMPLE = "请在此处输入文字"
# The window's controls, in the window's order: rows top to bottom, left to right.
# Roles by value: their display names change between at-spi2-core versions ("push button" became
# "button").
CONTROLS = [
    (pyatspi.ROLE_CHECK_BOX, "粗体"), (pyatspi.ROLE_CHECK_BOX, "斜体"),
    (pyatspi.ROLE_CHECK_BOX, "下划线"),
    (pyatspi.ROLE_RADIO_BUTTON, "黑色"), (pyatspi.ROLE_RADIO_BUTTON, "红色"),
    (pyatspi.ROLE_RADIO_BUTTON, "蓝色"),
    (pyatspi.ROLE_TEXT, ""),
    (pyatspi.ROLE_PUSH_BUTTON, "确 定"), (pyatspi.ROLE_PUSH_BUTTON, "清 除"),
    (pyatspi.ROLE_PUSH_BUTTON, "退 出"),
]
STYLE_CONTROLS = ["粗体", "斜体", "下划线", "黑色", "红色", "蓝色"]
PLAIN = {"weight": None, "style": "normal", "underline": None, "size": "20"}

# Each step: the control, its action, then the style controls checked and the text's
# attributes afterwards (None: the attribute is not reported).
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

# The keyboard: each key, and the control that has the focus afterwards. Tab skips the colours
# that are not chosen, and the arrows move the choice. In the editor Tab is a character, as in
# any Qt text editor, so the way on from there is Shift+Tab, round the other way.
KEYS = [
    ("Tab", "斜体"), ("Tab", "下划线"), ("Tab", "黑色"), ("Right", "红色"), ("Right", "蓝色"),
    ("Left", "红色"), ("Tab", ""), ("Tab", ""), ("shift+Tab", "红色"), ("shift+Tab", "下划线"),
    ("shift+Tab", "斜体"), ("shift+Tab", "粗体"), ("shift+Tab", "退 出"), ("shift+Tab", "清 除"),
    ("shift+Tab", "确 定"), ("shift+Tab", ""), ("shift+Tab", "红色"),
]

failures = []


def check(ok, message):
    if not ok:
        failures.append(message)
        print("FAIL: " + message, file=sys.stderr)
    return ok


def wait_for(condition, seconds=10):
    """Polls until condition() is true; the bus delivers changes asynchronously."""
    deadline = time.monotonic() + seconds
    while True:
        if condition():
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)


def states(acc):
    return {pyatspi.stateToString(s) for s in acc.getState().getStates()}


def actions(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def act(acc, name):
    acc.queryAction().doAction(actions(acc).index(name))


def dump(acc, depth=0):
    print("%s%s %r states=[%s] actions=[%s]" % (
        "  " * depth, acc.getRoleName(), acc.name, ", ".join(sorted(states(acc))),
        ", ".join(actions(acc))))
    for child in acc:
        dump(child, depth + 1)


def find_application(pid):
    found = []

    def look():
        desktop = pyatspi.Registry.getDesktop(0)
        found[:] = [a for a in desktop if a is not None and a.get_process_id() == pid]
        return bool(found) and found[0].childCount > 0
    return found[0] if wait_for(look, 30) else None


def text_attributes(text):
    attributes, _, _ = text.getAttributeRun(0, False)
    pairs = dict(a.split(":", 1) for a in attributes)
    return {name: pairs.get(name) for name in PLAIN}


def checked(controls):
    return {name for name in STYLE_CONTROLS if "checked" in states(controls[name])}


def focused(controls):
    return [name for name, acc in controls.items() if "focused" in states(acc)]


def main():
    pid = int(sys.argv[1])
    app = find_application(pid)
    if not check(app is not None, "the program is not on the accessibility bus"):
        return 1
    dump(app)

    check(app.childCount == 1, "the application has %d windows, not one" % app.childCount)
    dialog = app[0]
    check(dialog.getRole() == pyatspi.ROLE_DIALOG, "the window's role is %s" % dialog.getRoleName())
    check(dialog.name == TITLE, "the window is called %r" % dialog.name)
    found = [(child.getRole(), child.name) for child in dialog]
    if not check(found == CONTROLS, "the controls are %r" % found):
        return 1
    controls = {child.name: child for child in dialog}
    editor = controls[""]
    text = editor.queryText()

    check(checked(controls) == {"黑色"}, "at start the checked controls are %s" % checked(controls))
    check("editable" in states(editor) and "multi line" in states(editor),
          "the editor is not an editable multi-line text")
    check(text.getText(0, -1) == SAMPLE, "the text reads %r" % text.getText(0, -1))
    check(text_attributes(text) == PLAIN, "at start the text is %s" % text_attributes(text))
    check(focused(controls) == ["粗体"], "at start the focus is on %s" % focused(controls))

    for name, action, want_checked, want_attributes in STEPS:
        step = "%s on %s" % (action, name)
        if not check(action in actions(controls[name]), "%s offers no %s" % (name, action)):
            continue
        act(controls[name], action)
        wait_for(lambda: checked(controls) == want_checked and
                 text_attributes(text) == want_attributes)
        check(checked(controls) == want_checked,
              "after %s the checked controls are %s, not %s" % (step, checked(controls),
                                                                want_checked))
        check(text_attributes(text) == want_attributes,
              "after %s the text is %s, not %s" % (step, text_attributes(text), want_attributes))

    # From wherever the actions left it, back to the first control the way a screen reader moves it.
    act(controls["粗体"], "SetFocus")
    check(wait_for(lambda: focused(controls) == ["粗体"], 5),
          "SetFocus on 粗体 left the focus on %s" % focused(controls))
    for key, want in KEYS:
        subprocess.run(["xdotool", "key", key], check=True)
        wait_for(lambda: focused(controls) == [want], 5)
        check(focused(controls) == [want],
              "after %s the focus is on %s, not %r" % (key, focused(controls), want))
    check(checked(controls) == {"红色"}, "the arrows left %s chosen" % checked(controls))

    act(controls["确 定"], "Press")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
