# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""A whole session under valgrind's memcheck: every style control, Clear, typing, and Esc. Fails
on any error and on any definitely lost block that the suppressions do not excuse."""
import re

from bounded import until
from conftest import NOTES


def test_memcheck(start, config, tmp_path):
    log = tmp_path / "valgrind.log"
    valgrind = ["valgrind", "--log-file=%s" % log, "--error-exitcode=42", "--leak-check=full",
                "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite", "--num-callers=40",
                "--child-silent-after-fork=yes", "--suppressions=" + config.memcheck]
    # The program draws no OpenGL; without this Qt loads Mesa's GLX driver, whose dlopen trips a
    # false "invalid read" inside the dynamic loader under this valgrind.
    program = start(launcher=valgrind, env={"QT_XCB_GL_INTEGRATION": "none"})
    program.use("粗体", "斜体", "下划线", "红色", "蓝色", "黑色", "蓝色")
    program.until_checked({"粗体", "斜体", "下划线", "蓝色"}, "every style control")
    program.use("清 除")
    program.until_checked({"黑色"}, "清 除")
    program.use("")
    program.key("shift+q", "u", "i", "l", "l", "m", "a", "r", "k")
    until(lambda: "Quillmark" in program.text(), "the letters typed in the text", 10,
          lambda: "the text: %r" % program.text())
    program.key("shift+Tab")
    status = program.close("esc", 180, check=False)
    summary = [line for line in log.read_text().splitlines()
               if re.search(r"ERROR SUMMARY|definitely lost:|indirectly lost:|possibly lost:|suppressed:", line)]
    NOTES.extend("memcheck: " + line for line in summary)
    assert status == 0, "valgrind found errors (status %d): %s" % (status, log.read_text()[-4000:])
