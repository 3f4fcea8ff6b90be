#!/usr/bin/env python3
"""The end-to-end test of the Windows build: kelmora.exe under Wine on an X
display of its own, driven from outside with keys and clicks as on Linux. The
folder is typed as a Windows path; the saved file must hold CR LF line ends and
config.ini the Windows path of the folder.

    e2e_wine_test.py KELMORA_EXE ARTIFACT_FOLDER

The folder of KELMORA_EXE must hold its DLLs and plugins, as the build folder does.
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_test as e2e  # noqa: E402
from e2e_test import StepFailed, run, wait_for  # noqa: E402


def windows_path(path):
    """The path as programs under Wine see it: the Linux root is drive Z:."""
    return "Z:" + path.replace("/", "\\")


class WineProgram(e2e.Program):
    # Wine hands keys on later than X does.
    SETTLE = 1.0

    def __init__(self, exe, display, home):
        self.env = dict(os.environ, DISPLAY=display.name, WINEDEBUG="-all")
        self.log = os.path.join(home, "program.log")
        with open(self.log, "ab") as log:
            self.process = subprocess.Popen(["wine", exe], env=self.env, stdout=log, stderr=log,
                                            cwd=os.path.dirname(exe))
        # The first start in a Wine prefix also sets up fonts and the desktop.
        try:
            self.window = wait_for('the window "Kelmora" to be mapped', self.find_main_window, timeout=60)
        except StepFailed:
            self.kill()  # no program object is left to end it later
            raise
        run("xdotool", "windowactivate", "--sync", self.window, env=self.env, check=False)
        run("xdotool", "windowfocus", "--sync", self.window, env=self.env)
        time.sleep(0.5)

    def visible_windows(self):
        # Wine names the X class of a program's windows after its executable.
        found = run("xdotool", "search", "--onlyvisible", "--class", "kelmora.exe", env=self.env,
                    check=False)
        return found.stdout.split()

    def wait_for_exit(self):
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            raise StepFailed("the program did not end after its Exit button was clicked")


def copy_program(exe, app):
    """kelmora.exe with the DLLs, plugins and Qt's translations beside it, as the zip holds them."""
    source = os.path.dirname(exe)
    shutil.copy(exe, app)
    for dll in glob.glob(os.path.join(source, "*.dll")):
        shutil.copy(dll, app)
    for plugins in ("platforms", "styles", "translations"):
        shutil.copytree(os.path.join(source, plugins), os.path.join(app, plugins))
    return os.path.join(app, os.path.basename(exe))


def main():
    exe, artifacts = os.path.abspath(sys.argv[1]), sys.argv[2]
    os.makedirs(artifacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="kelmora-e2e-wine-")
    display = None
    program = None
    step = "start"
    try:
        home = os.path.join(work, "home")
        app = os.path.join(work, "app")
        folder = os.path.join(work, "lisp")
        for path in (home, app, folder):
            os.makedirs(path)
        app_exe = copy_program(exe, app)
        e2e.write_settings(app)
        e2e.write_fixture(folder)
        geometry_file = os.path.join(folder, "geometry.lsp")
        blocks_file = os.path.join(folder, "blocks.lsp")
        win_folder = windows_path(folder)

        step = "start the X server"
        display = e2e.Display()
        step = "start the program under Wine"
        program = WineProgram(app_exe, display, home)

        step = "scan the folder typed into the path field as a Windows path"
        program.keys("ctrl+a")
        program.type(win_folder)
        program.keys("Return")
        program.wait_until_idle("the wait window to go away after the scan")
        shot = os.path.join(artifacts, "wine-after-scan.png")

        step = "open the first definition from the tree with the keyboard"
        # The keyboard is back in the path field after the scan: Tab, Tab reach the tree.
        program.keys("Tab", "Tab", "Down")
        x, y, _, _ = program.geometry()
        wait_for('the caption "Kelmora -" + the Windows path of the selected definition',
                 lambda: program.caption() == "Kelmora -" + windows_path(geometry_file))
        program.screenshot(shot)

        step = "type a definition into the editor and save it with Ctrl+S"
        program.click(x + 500, y + 200)
        program.keys("ctrl+Home")
        program.type("(defun e2e-added ()")
        program.keys("Return", "ctrl+s")

        held = [b""]

        def saved():
            with open(geometry_file, "rb") as f:
                held[0] = data = f.read()
            return data.startswith(b"(defun e2e-added ()\r\n;; ") and b"\n" not in data.replace(b"\r\n", b"")
        try:
            wait_for("the edited file on disk with CR LF line ends", saved)
        except StepFailed as failure:
            raise StepFailed(f"{failure}; the file holds {held[0][:80]!r}, the caption is {program.caption()!r}")

        step = "follow a file changed from outside"
        with open(blocks_file, "ab") as f:
            f.write(b"(defun outside-added ()\r\n  t)\r\n")
        program.keys("ctrl+shift+Tab")  # out of the editor, where Tab types
        program.type("outside-a")
        wait_for("the program to follow the changed file (its new definition found by quick search)",
                 lambda: program.caption() == "Kelmora -" + windows_path(blocks_file))

        step = "open a UTF-8 file, type a word and save it"
        # Letters outside the keyboard's layout reach Wine's programs unreliably
        # from xdotool: an ASCII word here, the Cyrillic one in the Linux test.
        e2e.check_utf8_file(program, folder, (("semicolon", "space", "w", "o", "r", "d"), "; word"))

        step = 'close the program with its "Выход" button'
        geometry = program.geometry()
        exit_shot = os.path.join(work, "exit.png")
        program.screenshot(exit_shot)
        bx, by = e2e.rightmost_tool_button(exit_shot, geometry)
        program.click(bx, by)
        program.wait_for_exit()
        config = os.path.join(app, "config.ini")
        with open(config, "rb") as f:
            stored = f.read().decode("utf-8", "replace")
        if "[Config]" not in stored or "LastPath=" + win_folder not in stored:
            raise StepFailed('config.ini to hold the Windows path under "[Config]" "LastPath", it holds: '
                             + stored)

        step = "start again and scan the restored folder with Enter"
        program = WineProgram(app_exe, display, home)
        program.keys("Return")
        program.wait_until_idle("the wait window to go away after the second scan")
        program.keys("Tab", "Tab", "Down")
        wait_for("the restored folder to be scanned (a definition opened from its tree)",
                 lambda: program.caption().startswith("Kelmora -" + win_folder))
        print("e2e under Wine: all steps passed; screenshot:", shot)
        return 0
    except StepFailed as failure:
        e2e.report_failure("e2e under Wine", step, failure, program)
        if display:
            try:
                run("import", "-display", display.name, "-window", "root",
                    os.path.join(artifacts, "wine-failure.png"), check=False)
            except OSError:
                pass
        return 1
    finally:
        e2e.clean_up(program, display, work)


if __name__ == "__main__":
    sys.exit(main())
