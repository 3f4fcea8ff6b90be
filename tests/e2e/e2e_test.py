#!/usr/bin/env python3
"""Drives the real program the way a new user would, from outside the process,
on an X display of its own: keys and clicks only, then looks at the window's
caption, the files on disk and config.ini.

    e2e_test.py KELMORA_BINARY ARTIFACT_FOLDER
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

STEP_TIMEOUT = 10.0


class StepFailed(Exception):
    pass


def run(*args, env=None, check=True):
    return subprocess.run(args, env=env, check=check, capture_output=True, text=True)


def wait_for(what, predicate, timeout=STEP_TIMEOUT):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise StepFailed(what)


class Display:
    """An Xvfb server of our own; the display number is chosen by the server. It
    must not reset when its last client leaves, or the restarted program may
    find it in the middle of the reset."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise StepFailed("the X server Xvfb did not start")
        self.name = ":" + number

    def close(self):
        self.server.terminate()
        self.server.wait(timeout=10)


class Program:
    def __init__(self, binary, display, home, args=()):
        runtime = os.path.join(home, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env = dict(os.environ, DISPLAY=display.name, HOME=home, QT_QPA_PLATFORM="xcb",
                        XDG_RUNTIME_DIR=runtime, LANG="C.UTF-8")
        self.env.pop("QT_LOGGING_RULES", None)
        self.log = os.path.join(home, "program.log")
        with open(self.log, "ab") as log:
            self.process = subprocess.Popen([binary, *args], env=self.env, stdout=log, stderr=log)
        # The first start on a machine also builds font and keyboard caches.
        self.window = wait_for('the window "Kelmora" to be mapped', self.find_main_window, timeout=30)
        run("xdotool", "windowfocus", "--sync", self.window, env=self.env)
        time.sleep(0.3)

    def find_main_window(self):
        found = run("xdotool", "search", "--onlyvisible", "--name", "^Kelmora", env=self.env, check=False)
        ids = found.stdout.split()
        return ids[0] if ids else None

    def visible_windows(self):
        found = run("xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid),
                    env=self.env, check=False)
        return found.stdout.split()

    def caption(self):
        return run("xdotool", "getwindowname", self.window, env=self.env, check=False).stdout.rstrip("\n")

    def keys(self, *keys):
        run("xdotool", "key", "--delay", "30", *keys, env=self.env)
        time.sleep(0.1)

    def type(self, text):
        run("xdotool", "type", "--delay", "10", text, env=self.env)
        time.sleep(0.1)

    def geometry(self):
        out = run("xdotool", "getwindowgeometry", "--shell", self.window, env=self.env).stdout
        values = dict(line.split("=") for line in out.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def screenshot(self, path):
        run("import", "-window", "root", path, env=self.env)

    def click(self, x, y):
        run("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1", env=self.env)

    # How long the main window must stand alone before the work counts as
    # done: a key sent just before may not have started it yet.
    SETTLE = 0.5

    def wait_until_idle(self, what):
        # The wait window is a second window of the program; the work is done
        # when only the main window is left, and stays so for a moment.
        alone_since = [None]

        def idle():
            if len(self.visible_windows()) != 1:
                alone_since[0] = None
                return False
            now = time.monotonic()
            if alone_since[0] is None:
                alone_since[0] = now
            return now - alone_since[0] >= self.SETTLE
        wait_for(what, idle)

    def wait_for_exit(self):
        try:
            self.process.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise StepFailed("the program did not end after its Exit button was clicked")

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def rightmost_tool_button(shot, geometry):
    """The centre of the rightmost caption in the tool bar row: the Exit button."""
    x, y, width, _ = geometry
    out = run("convert", shot, "-crop", f"{width}x15+{x}+{y + 3}", "+repage",
              "-colorspace", "Gray", "-threshold", "50%", "txt:-").stdout
    dark = []
    for line in out.splitlines()[1:]:
        position, _, rest = line.partition(":")
        if "#000000" in rest or "gray(0)" in rest:
            px, py = position.split(",")
            dark.append((int(px), int(py)))
    if not dark:
        raise StepFailed("no tool bar captions were found in the screenshot")
    right = max(px for px, _ in dark)
    # The caption is one cluster of dark pixels; walk left until a gap of 12 pixels.
    columns = sorted({px for px, _ in dark}, reverse=True)
    left = right
    for column in columns:
        if left - column > 12:
            break
        left = column
    return x + (left + right) // 2, y + 3 + 7


def leave(program, work):
    """Ends the program with its "Выход" button."""
    geometry = program.geometry()
    exit_shot = os.path.join(work, "exit.png")
    program.screenshot(exit_shot)
    bx, by = rightmost_tool_button(exit_shot, geometry)
    program.click(bx, by)
    program.wait_for_exit()


def go_to(program, typed, target):
    """Ctrl+T, a part of a name, Enter: waits for the target file in the caption."""
    program.keys("ctrl+t")
    program.type(typed)
    program.keys("Return")
    wait_for(f'Ctrl+T and "{typed}" to open {target}', lambda: program.caption() == "Kelmora -" + target)


def write_fixture(folder):
    files = {
        "geometry.lsp": ";; \xc3\xe5\xee\xec\xe5\xf2\xf0\xe8\xff\r\n"
                        "(defun a-unique-helper (p1 p2)\r\n  (distance p1 p2))\r\n"
                        "(defun c:Measure ( / a b)\r\n  (setq a (getpoint))\r\n  (princ))\r\n",
        "blocks.lsp": ";| block comment\r\n(defun hidden ()\r\n|;\r\n"
                      "(defun c:Measure ()\r\n  (princ))\r\n(defun z-last ()\r\n  nil)\r\n",
    }
    for name, text in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(text.encode("latin-1"))
    with open(os.path.join(folder, UTF8_FILE), "wb") as out:
        out.write(UTF8_TEXT.encode("utf-8"))


# A file in UTF-8 with Cyrillic and Chinese text before its one definition.
UTF8_FILE = "unicode.lsp"
UTF8_TEXT = "; Проверка: 中文\r\n(defun zz-utf8 ()\r\n  1)\r\n"


# The keys of "; слово", and the word itself.
CYRILLIC_WORD = (("semicolon", "space", "Cyrillic_es", "Cyrillic_el", "Cyrillic_o", "Cyrillic_ve", "Cyrillic_o"),
                 "; слово")


def check_utf8_file(program, folder, word=CYRILLIC_WORD, shot=None):
    """Opens the UTF-8 file from the quick search (which has the focus), types a
    word at its end and saves it: the editor must show its characters and the
    file must hold UTF-8 throughout."""
    path = os.path.join(folder, UTF8_FILE)
    program.keys("ctrl+a")
    program.type("zz-utf8")
    wait_for("the UTF-8 file to open from the quick search",
             lambda: program.caption().endswith(UTF8_FILE))
    program.keys("Tab", "ctrl+a", "ctrl+c")

    def shown():
        out = run("xclip", "-o", "-selection", "clipboard", env=program.env, check=False)
        return out.returncode == 0 and "Проверка: 中文" in out.stdout
    wait_for("the editor to show the UTF-8 file's characters (copied to the clipboard)", shown)
    if shot:
        program.keys("ctrl+Home")  # no selection in the picture
        program.screenshot(shot)
    program.keys("ctrl+End")
    # By key names, one at a time: xdotool maps a letter outside the keyboard's
    # layout to a spare key for the moment, and a program that reads the new
    # mapping late (Wine) drops letters sent in one burst.
    for key in word[0]:
        program.keys(key)
    program.keys("ctrl+s")

    held = [b""]

    def saved():
        with open(path, "rb") as f:
            held[0] = f.read()
        return held[0] == (UTF8_TEXT + word[1]).encode("utf-8")
    try:
        wait_for("the typed word saved in UTF-8 with the rest of the file", saved)
    except StepFailed as failure:
        raise StepFailed(f"{failure}; the file holds {held[0]!r}")


def write_settings(app):
    """The program's config.ini beside it, naming the Russian interface: the
    test reads the Russian texts whatever the locale it runs under."""
    with open(os.path.join(app, "config.ini"), "wb") as f:
        f.write(b"[Config]\r\nLanguage=ru\r\n")


def report_failure(label, step, failure, program):
    """Says which step failed, on what it waited, and what the program printed."""
    print(f"{label}: step '{step}' failed: waited for {failure}", file=sys.stderr)
    if program and os.path.exists(program.log):
        with open(program.log, errors="replace") as log:
            print("e2e: the program printed:\n" + log.read()[-3000:], file=sys.stderr)


def clean_up(program, display, work):
    if program:
        program.kill()
    if display:
        display.close()
    shutil.rmtree(work, ignore_errors=True)


def main():
    binary, artifacts = sys.argv[1], sys.argv[2]
    os.makedirs(artifacts, exist_ok=True)
    work = tempfile.mkdtemp(prefix="kelmora-e2e-")
    display = None
    program = None
    step = "start"
    try:
        home = os.path.join(work, "home")
        app = os.path.join(work, "app")
        folder = os.path.join(work, "lisp")
        for path in (home, app, folder):
            os.makedirs(path)
        shutil.copy(binary, app)
        write_settings(app)
        write_fixture(folder)
        geometry_file = os.path.join(folder, "geometry.lsp")
        blocks_file = os.path.join(folder, "blocks.lsp")

        step = "start the X server"
        display = Display()
        step = "start the program"
        program = Program(os.path.join(app, os.path.basename(binary)), display, home)

        step = "scan the folder typed into the path field"
        program.keys("ctrl+a")
        program.type(folder)
        program.keys("Return")
        program.wait_until_idle("the wait window to go away after the scan")
        shot = os.path.join(artifacts, "after-scan.png")

        step = "open the first definition from the tree with the keyboard"
        program.keys("Tab", "Tab", "Down")
        wait_for('the caption "Kelmora -" + the file of the selected definition',
                 lambda: program.caption() == "Kelmora -" + geometry_file)
        program.screenshot(shot)

        step = "type a definition into the editor and save it with Ctrl+S"
        program.keys("Tab", "Tab", "ctrl+Home")
        program.type("(defun e2e-added ()")
        program.keys("Return", "ctrl+s")
        def saved():
            with open(geometry_file, "rb") as f:
                data = f.read()
            return data.startswith(b"(defun e2e-added ()\r\n;; ") and b"\n" not in data.replace(b"\r\n", b"")
        wait_for("the edited file on disk with CR LF line ends", saved)

        step = "follow a file changed from outside"
        with open(blocks_file, "ab") as f:
            f.write(b"(defun outside-added ()\r\n  t)\r\n")
        program.keys("ctrl+shift+Tab")  # out of the editor, where Tab types
        program.type("outside-a")
        wait_for("the program to follow the changed file (its new definition found by quick search)",
                 lambda: program.caption() == "Kelmora -" + blocks_file)

        step = "open a UTF-8 file, type a Cyrillic word and save it"
        check_utf8_file(program, folder, shot=os.path.join(artifacts, "utf8-file.png"))

        step = 'close the program with its "Выход" button'
        leave(program, work)
        config = os.path.join(app, "config.ini")
        with open(config, "rb") as f:
            stored = f.read().decode("utf-8", "replace")
        if "[Config]" not in stored or "LastPath=" + folder not in stored:
            raise StepFailed('config.ini to hold the folder under "[Config]" "LastPath", it holds: ' + stored)

        step = "start again and scan the restored folder with Enter"
        program = Program(os.path.join(app, os.path.basename(binary)), display, home)
        program.keys("Return")
        program.wait_until_idle("the wait window to go away after the second scan")
        program.keys("Tab", "Tab", "Down")
        wait_for("the restored folder to be scanned (a definition opened from its tree)",
                 lambda: program.caption().startswith("Kelmora -" + folder))

        step = "go to functions by a part of their names with Ctrl+T"
        go_to(program, "unique-help", geometry_file)
        go_to(program, "z-las", blocks_file)

        step = "resize the window and leave"
        run("xdotool", "windowsize", "--sync", program.window, "820", "610", env=program.env)
        wait_for("the window at 820 x 610", lambda: program.geometry()[2:] == (820, 610))
        leave(program, work)

        step = "start with another folder on the command line"
        other = os.path.join(work, "other")
        os.makedirs(other)
        other_file = os.path.join(other, "given.lsp")
        with open(other_file, "wb") as f:
            f.write(b"(defun from-the-command-line ()\r\n  t)\r\n")
        program = Program(os.path.join(app, os.path.basename(binary)), display, home, args=[other])
        wait_for("the window's size to come back as it was left", lambda: program.geometry()[2:] == (820, 610))
        program.wait_until_idle("the wait window to go away after the scan of the folder given")
        go_to(program, "command-li", other_file)
        print("e2e: all steps passed; screenshot:", shot)
        return 0
    except StepFailed as failure:
        report_failure("e2e", step, failure, program)
        return 1
    finally:
        clean_up(program, display, work)


if __name__ == "__main__":
    sys.exit(main())
