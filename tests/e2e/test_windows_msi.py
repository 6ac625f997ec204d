# SPDX-FileCopyrightText: 2026 Quillmark developers
# SPDX-License-Identifier: MIT
"""The Windows installer as a user meets it, under Wine in a prefix of its own: installed
silently, the files exactly the zip's, the Start menu shortcut pointing at the installed
program, the Add/Remove Programs entry with the program's icon; the program started from the
shortcut's target; installed over itself, and repaired after losing a DLL; replaced by a later
version (one entry left); uninstalled, with no file, shortcut or registry key left."""
import hashlib
import os
import pathlib
import pwd
import re
import shutil
import uuid

import pytest

from bounded import output, run

UNINSTALL = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"


def later_version(msi, folder):
    """The same installer as a later version: a new product and package code, a higher
    version, its upgrade table moved along, as wixl makes them for a later release."""
    version = re.search(r"^ProductVersion\t(\S+)", output(["msiinfo", "export", msi, "Property"]), re.M).group(1)
    later = version.rsplit(".", 2)[0] + ".1.0"
    path = folder / "later.msi"
    shutil.copy(msi, path)

    def guid():
        return "{%s}" % str(uuid.uuid4()).upper()
    run(["msibuild", str(path), "-q", "UPDATE Property SET Value = '%s' WHERE Property = 'ProductVersion'" % later])
    run(["msibuild", str(path), "-q", "UPDATE Property SET Value = '%s' WHERE Property = 'ProductCode'" % guid()])
    upgrade = output(["msiinfo", "export", msi, "Upgrade"]).replace("\t%s\t" % version, "\t%s\t" % later)
    (folder / "Upgrade.idt").write_text(upgrade)
    run(["msibuild", str(path), "-i", str(folder / "Upgrade.idt")])
    template = re.search(r"^Template: (.*)$", output(["msiinfo", "suminfo", msi]), re.M).group(1)
    run(["msibuild", str(path), "-s", "Quillmark", "Quillmark developers", template, guid()])
    return version, later, path


def digests(folder):
    return {str(path.relative_to(folder)): hashlib.sha256(path.read_bytes()).hexdigest()
            for path in folder.rglob("*") if path.is_file()}


class Installer:
    def __init__(self, session, start, unzipped):
        self.wine = session.wine
        self.prefix = session.prefix
        self.start = start
        self.unzipped = unzipped
        # Where this program's own bitness installs: Program Files (x86) for a 32-bit program
        # on 64-bit Windows.
        self.program_files = self.wine.run(["cmd", "/c", "echo %ProgramFiles%"], 30).stdout.strip()
        self.folder = pathlib.Path(self.wine.run(["winepath", "-u", self.program_files + "\\Quillmark"], 30).stdout.strip())
        # The Start menu of all users, where Windows puts a per-machine package's shortcut;
        # Wine 8 puts it in the installing user's.
        menu = "Microsoft/Windows/Start Menu/Programs/Quillmark.lnk"
        user = pwd.getpwuid(os.getuid()).pw_name
        self.shortcuts = [self.prefix / "drive_c/ProgramData" / menu,
                          self.prefix / "drive_c/users" / user / "AppData/Roaming" / menu]

    def msiexec(self, *args):
        self.wine.run(["msiexec"] + list(args) + ["/qn"], 60)

    def entries(self):
        """The uninstall entries named Quillmark: each key with its values. The uninstall key is
        always there: a query that fails is Wine's failure, not an entry gone."""
        said = self.wine.reg("query", UNINSTALL, "/s").stdout
        found = {}
        for block in re.split(r"\n(?=HKEY)", said):
            key, _, values = block.partition("\n")
            if re.search(r"^\s*DisplayName\s+REG_SZ\s+Quillmark$", values, re.M):
                found[key] = values
        return found

    def whole(self, when):
        """The installed files exactly the zip's, byte for byte; the shortcut pointing at the
        installed program."""
        assert self.folder.is_dir(), "%s: nothing in %s\\Quillmark" % (when, self.program_files)
        assert digests(self.folder) == digests(self.unzipped), "%s: the installed files differ from the zip's" % when
        links = [link for link in self.shortcuts if link.exists()]
        assert links, "%s: no Start menu shortcut Quillmark" % when
        target = (self.program_files + "\\Quillmark\\quillmark.exe").lower().encode()
        assert target in links[-1].read_bytes().lower(), "%s: the shortcut does not point at %s" % (when, target)

    def runs(self, when):
        program = self.start(program=self.program_files + "\\Quillmark\\quillmark.exe")
        status = program.close("esc", check=False)
        assert status == 0, "%s: the installed program ended with status %d" % (when, status)


def value(name, values):
    found = re.search(r"^\s*%s\s+REG_\w+\s+(.*)$" % name, values, re.M)
    return found.group(1).strip() if found else None


@pytest.fixture
def installer(session, start, config):
    return Installer(session, start, pathlib.Path(config.program).parent)


def test_msi(installer, config, tmp_path):
    msi = config.msi
    version, later, later_msi = later_version(msi, tmp_path)

    installer.msiexec("/i", msi)
    installer.whole("installed")
    entries = installer.entries()
    assert len(entries) == 1, "not one uninstall entry Quillmark: %s" % entries
    values = next(iter(entries.values()))
    assert value("Publisher", values) == "Quillmark developers", values
    assert value("DisplayVersion", values) == version, values
    # Add/Remove Programs takes the icon from the product's own registration.
    products = installer.wine.reg("query", r"HKLM\Software\Classes\Installer\Products", "/s").stdout
    icon = next((value("ProductIcon", block) for block in re.split(r"\n(?=HKEY)", products)
                 if value("ProductName", block) == "Quillmark"), None)
    assert icon, "the product has no icon for Add/Remove Programs"
    icon_file = installer.wine.run(["winepath", "-u", icon], 30).stdout.strip()
    sizes = output(["icotool", "-l", icon_file]).splitlines()
    assert len(sizes) == 6, "the product's icon %s is not the program's, at its six sizes: %s" % (icon, sizes)
    installer.runs("installed")

    installer.msiexec("/i", msi)
    installer.whole("installed over itself")
    # A repair, as Add/Remove Programs asks for it (Wine's msiexec has no /f), puts back what
    # went missing.
    (installer.folder / "Qt5Gui.dll").unlink()
    installer.msiexec("/i", msi, "REINSTALL=ALL", "REINSTALLMODE=amus")
    installer.whole("repaired")
    installer.runs("repaired")

    installer.msiexec("/i", str(later_msi))
    entries = installer.entries()
    assert len(entries) == 1, "after the later version, not one uninstall entry: %s" % entries
    assert value("DisplayVersion", next(iter(entries.values()))) == later, "the later version did not replace this one"
    installer.whole("upgraded")

    installer.msiexec("/x", str(later_msi))
    assert not installer.folder.exists(), "uninstalled, yet %s holds %s" % (
        installer.folder, [str(p) for p in installer.folder.rglob("*")])
    left = [str(link) for link in installer.shortcuts if link.exists()]
    assert not left, "uninstalled, yet the shortcut is there: %s" % left
    assert installer.entries() == {}, "uninstalled, yet the uninstall entry is there"
    # reg says 1 for a key that is not there, as for any other failure: its message tells.
    gone = installer.wine.reg("query", r"HKLM\Software\Quillmark developers", check=False)
    assert gone.returncode == 1 and "unable to find" in (gone.stdout + gone.stderr).lower(), \
        "uninstalled, yet HKLM\\Software\\Quillmark developers is there, or reg failed: %d %s" % (
            gone.returncode, gone.stdout + gone.stderr)
