# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""However the screen or the fonts are scaled, the window scales whole, and the layout still
holds every control inside it: nothing reaches the window's edges, as a control pushed out of
the fixed window would, and the sample text stays on one line."""


def test_edges_clear(program, config):
    # Once a frame painted after the layout has been: the keys' round trip.
    window = program.sync()
    assert window.size == config.size, "the window is drawn %s, not %s" % (window.size, config.size)
    width, height = window.size
    strip = 6
    for edge, box in [("top", (0, 0, width, strip)), ("bottom", (0, height - strip, width, height)),
                      ("left", (0, 0, strip, height)), ("right", (width - strip, 0, width, height))]:
        colours = window.crop(box).getcolors(1 << 24)
        assert len(colours) == 1, "something reaches the window's %s edge: %d colours there" % (edge, len(colours))
    # The text's ink: one line of 20 points is 20 / 72 of an inch high, two twice that.
    ink = program.editor_picture().convert("L").point(lambda v: 255 if v < 128 else 0).getbbox()
    assert ink, "the editor shows no text"
    top, bottom = ink[1], ink[3]
    line = 20 * 96 * config.scale / 72
    assert line / 2 <= bottom - top <= line * 3 / 2, \
        "the sample text takes %d pixels of height, where one line is %.0f" % (bottom - top, line)
    program.close("esc")
