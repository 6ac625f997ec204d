# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""Styling the whole text: what the tree reports of it, and what shows on screen."""
import pytest

from program import BLACK, BLUE, RED, SAMPLE, colour_count, dark, describe, identical

PLAIN = {"weight": None, "style": "normal", "underline": None, "size": "20"}


def red(image):
    return colour_count(image, RED) >= 100 and colour_count(image, BLUE) == 0


def blue(image):
    return colour_count(image, BLUE) >= 100 and colour_count(image, RED) == 0


def uncoloured(image):
    """Black: ink of pure black, none red or blue."""
    return colour_count(image, BLACK) >= 100 and colour_count(image, RED) == 0 and colour_count(image, BLUE) == 0


@pytest.fixture
def start_picture(program):
    """The editor once it has settled: what the cases start from, and some come back to."""
    return program.settled(program.editor_picture)


def test_starts_plain(program, start_picture):
    if program.tree:
        assert program.text() == SAMPLE
        assert program.styling() == PLAIN
    assert program.checked() == {"黑色"}
    assert uncoloured(start_picture), "the text is coloured before any colour was chosen: " + describe(start_picture)
    assert dark(start_picture) > 500, "the editor shows no text: " + describe(start_picture)


# Each colour chosen in turn, each from the one before, so that each picture has something to
# change from.
COLOURS = [("红色", red), ("蓝色", blue), ("黑色", uncoloured)]


def test_colours(program, start_picture):
    for colour, shows in COLOURS:
        program.use(colour)
        program.until_checked({colour}, colour)
        program.until_picture(program.editor_picture, shows, "after %s, the text in that colour" % colour)
    program.close("esc")


def bolder(start):
    return lambda image: dark(image) >= dark(start) * 115 // 100


def inkier(start):
    return lambda image: dark(image) >= dark(start) + 100


def differs(start):
    return lambda image: not identical(image, start)


# Each check box, what the tree then says of the text, and what shows of it.
FONTS = [
    ("粗体", {"weight": "bold"}, bolder),
    ("斜体", {"style": "italic"}, differs),
    ("下划线", {"underline": "single"}, inkier),
]


def test_fonts(program, start_picture):
    """Ticked, the text takes the style, and unticked, it is back as it started."""
    for control, attribute, shows in FONTS:
        program.use(control)
        program.until_checked({control, "黑色"}, control)
        program.until_styled(dict(PLAIN, **attribute), control)
        program.until_picture(program.editor_picture, shows(start_picture), "after %s, the text styled" % control)
        program.use(control)
        program.until_checked({"黑色"}, "%s again" % control)
        program.until_styled(PLAIN, "%s again" % control)
        program.until_picture(program.editor_picture, lambda i: identical(i, start_picture),
                              "after %s again, the text as it started" % control)
    program.close("esc")


def test_clear(program, start_picture):
    program.use("粗体", "斜体", "下划线", "红色")
    program.until_checked({"粗体", "斜体", "下划线", "红色"}, "styling")
    program.until_picture(program.editor_picture, red, "the styling showing")
    program.use("清 除")
    program.until_checked({"黑色"}, "清 除")
    program.until_styled(PLAIN, "清 除")
    program.until_picture(program.editor_picture, lambda i: identical(i, start_picture),
                          "after 清 除, the text black and plain again")
    program.close("esc")
