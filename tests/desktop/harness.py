"""Runs the real program in its own Xvfb display with a throw-away data folder.

Every wait is bounded, and every process started here is stopped on the way out, so a hung
window fails its test instead of hanging CI.
"""
import contextlib
import json
import os
import select
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
from pathlib import Path

APP_ID = "org.amberwickfold.desktop"
TITLE = "Amberwickfold Desktop"
STARTUP_FAILURE = 101
WARNING_BANNER = (0xFF, 0xF3, 0xCD)  # the page's "banner warn" background, the only such colour


def focus_ring_colour(r, g, b):
    """The web view's ring around the focused control: a translucent blue, (93, 157, 233) on
    white and a little darker on the page's background; nothing else on the page is this blue."""
    return r < 110 and 130 <= g <= 175 and b >= 200


# One folder per test under the build tree (set by ctest); the source tree's folder otherwise.
ARTIFACTS = Path(os.environ.get("AWF_ARTIFACTS") or Path(__file__).resolve().parent / "artifacts")

_live_programs = []  # started and not yet stopped, for the evidence of a failure
_live_servers = []  # X servers likewise: their output tells why a display went away


class TestFailure(Exception):
    """A failed check. Raised while the program still runs, so it saves what was on the screen,
    the program's standard error and its file's last state into ARTIFACTS and names them."""

    def __init__(self, message):
        super().__init__(message + _save_evidence())


def _save_evidence():
    notes = []
    for index, program in enumerate(list(_live_programs)):
        stem = ARTIFACTS / f"failure-{index}"
        try:
            stem.parent.mkdir(parents=True, exist_ok=True)
            shot = stem.with_suffix(".png")
            program.screenshot(shot)
            log = stem.with_suffix(".stderr.txt")
            log.write_text(program.stderr())
            notes.append(f"screenshot {shot}" if shot.exists() else "no screenshot (the display was gone)")
            notes.append(f"program's stderr {log}")
        except Exception as error:  # the evidence must never hide the failure itself
            notes.append(f"saving evidence failed: {error}")
    for index, server in enumerate(list(_live_servers)):
        try:
            log = ARTIFACTS / f"xvfb-{index}.stderr.txt"
            log.parent.mkdir(parents=True, exist_ok=True)
            state = "running" if server.process.poll() is None else f"ended ({server.process.returncode})"
            log.write_text(f"display {server.display}, {state}\n{server.output()}")
            notes.append(f"X server's output {log}")
        except Exception as error:  # likewise
            notes.append(f"saving the X server's output failed: {error}")
    notes.append("bridge calls: not recorded by the window (the database file is the record)")
    return "\n  " + "\n  ".join(notes)


def check(condition, message):
    if not condition:
        raise TestFailure(message)


# A test's length is bounded by its waits alone: each names what it waits for and fails with
# the evidence. Their bounds are added up here so that the test can tell when the CTest TIMEOUT
# given to it (AWF_CTEST_TIMEOUT) no longer stands well above them and would fire first.
TOOL_TIMEOUT = 20  # one call of xdotool or import: up to 6 s seen at a load of 45
_wait_bounds = {"seconds": 0.0, "depth": 0, "tool_share": 0.0}


def _add_wait_bound(seconds):
    if _wait_bounds["depth"] == 0:
        _wait_bounds["seconds"] += seconds


@contextlib.contextmanager
def _one_wait(bound):
    """A wait bounded at `bound` seconds; the helper programs it runs meanwhile count within it."""
    _add_wait_bound(bound)
    _wait_bounds["depth"] += 1
    try:
        yield
    finally:
        _wait_bounds["depth"] -= 1


def run_tool(args, env, what, timeout=TOOL_TIMEOUT, **kwargs):
    """Runs a helper program; one that hangs fails the test like any other wait."""
    _add_wait_bound(timeout)
    start = time.monotonic()
    try:
        return subprocess.run(args, env=env, capture_output=True, timeout=timeout, **kwargs)
    except subprocess.TimeoutExpired:
        raise TestFailure(f"timed out after {timeout}s waiting for {what}") from None
    finally:
        _wait_bounds["tool_share"] = max(_wait_bounds["tool_share"], (time.monotonic() - start) / timeout)


def wait_until(predicate, timeout, what, interval=0.2):
    # A predicate runs at most two helper programs, and it may start just before the deadline.
    with _one_wait(timeout + interval + 2 * TOOL_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            value = predicate()
            if value:
                return value
            if time.monotonic() > deadline:
                raise TestFailure(f"timed out after {timeout}s waiting for {what}")
            time.sleep(interval)


def run_main(body):
    """Runs body() and turns its outcome into the process exit status ctest reads."""
    if os.environ.get("AWF_ARTIFACTS"):
        shutil.rmtree(ARTIFACTS, ignore_errors=True)  # this test's own folder: only this run's files
    try:
        body()
    except TestFailure as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        sys.exit(1)
    waits = _wait_bounds["seconds"]
    limit = float(os.environ.get("AWF_CTEST_TIMEOUT") or 0)
    print(f"the waits of this run are bounded at {waits:.0f}s in all; the slowest helper call took "
          f"{_wait_bounds['tool_share']:.0%} of its bound")
    if limit and waits > limit / 2:
        print(f"FAIL: the waits add up to {waits:.0f}s, more than half the CTest TIMEOUT of {limit:.0f}s, "
              "which could then fire before a wait does: raise it in tests/desktop/CMakeLists.txt", file=sys.stderr)
        sys.exit(1)
    if os.environ.get("AWF_ARTIFACTS"):
        shutil.rmtree(ARTIFACTS, ignore_errors=True)  # a pass keeps no screenshots
    sys.exit(0)


def database_path(data_home):
    return Path(data_home) / APP_ID / "data" / "church.sqlite"


def query(db_file, sql, *params):
    with contextlib.closing(sqlite3.connect(f"file:{db_file}?mode=ro", uri=True, timeout=5)) as conn:
        return conn.execute(sql, params).fetchall()


def dump(db_file):
    """Schema and every row of every table, for comparing two states of one file."""
    with contextlib.closing(sqlite3.connect(f"file:{db_file}?mode=ro", uri=True, timeout=5)) as conn:
        return list(conn.iterdump())


class Sandbox:
    """A temporary home with its own XDG folders; the program's data folder lives inside."""

    def __init__(self):
        self.root = Path(tempfile.mkdtemp(prefix="awf-desktop-"))
        self.home = self.root / "home"
        self.data_home = self.root / "data"
        self.home.mkdir()
        self.extra_paths = []  # removed together with the sandbox

    def env(self, display=None, data_home=None):
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": str(self.home),
            "XDG_DATA_HOME": str(data_home if data_home is not None else self.data_home),
            "XDG_CONFIG_HOME": str(self.root / "config"),
            "XDG_CACHE_HOME": str(self.root / "cache"),
            "WEBKIT_DISABLE_DMABUF_RENDERER": "1",
            # No session bus here: keep GTK from trying to reach dconf and the accessibility bus.
            "GSETTINGS_BACKEND": "memory",
            "NO_AT_BRIDGE": "1",
        }
        if display is not None:
            env["DISPLAY"] = display
        return env

    def cleanup(self):
        for path in [self.root, *self.extra_paths]:
            shutil.rmtree(path, ignore_errors=True)


class Xvfb:
    """One private X display; its number comes back from the server (-displayfd).

    -noreset: by default an X server resets itself whenever its last client leaves, and refuses
    the clients that connect meanwhile ("Cannot open display"). The probe below is such a last
    client, and so is a program stopped between two starts; under load the reset takes long
    enough for the next program to arrive in it."""

    def __init__(self, width=1280, height=800):
        self.log = tempfile.TemporaryFile()
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
             "-noreset"], pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=self.log)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        _add_wait_bound(20)
        try:
            while not number.endswith(b"\n"):
                remaining = deadline - time.monotonic()
                ready, _, _ = select.select([read_end], [], [], max(remaining, 0))
                chunk = os.read(read_end, 16) if ready else b""
                if not chunk:
                    self.stop()
                    raise TestFailure(f"Xvfb did not report its display\nXvfb's output:\n{self.output()}")
                number += chunk
        finally:
            os.close(read_end)
        self.display = ":" + number.decode().strip()
        _live_servers.append(self)
        self._wait_accepting()

    def _wait_accepting(self, timeout=20):
        # The number can arrive before the server takes clients; a program started in that
        # window fails with "Cannot open display", so wait until a client gets through.
        env = dict(os.environ, DISPLAY=self.display)
        deadline = time.monotonic() + timeout
        with _one_wait(timeout + 10):
            while True:
                probe = run_tool(["xdotool", "getdisplaygeometry"], env, f"display {self.display} to answer", 10)
                if probe.returncode == 0:
                    return
                if time.monotonic() > deadline or self.process.poll() is not None:
                    self.stop()
                    raise TestFailure(f"Xvfb {self.display} does not accept clients\nXvfb's output:\n{self.output()}")
                time.sleep(0.1)

    def output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def stop(self):
        stop_process(self.process)
        if self in _live_servers:
            _live_servers.remove(self)


def stop_process(process, grace=5):
    if process.poll() is not None:
        return process.returncode
    _add_wait_bound(2 * grace)
    process.send_signal(signal.SIGTERM)
    try:
        return process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        return process.wait(grace)


class Program:
    """The program under test, started with arguments it must ignore."""

    def __init__(self, binary, env, args=()):
        self.stderr_file = tempfile.TemporaryFile()
        self.env = env
        self.process = subprocess.Popen([binary, *args], env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr_file)
        if env.get("DISPLAY"):
            _live_programs.append(self)

    def wait_exit(self, timeout):
        _add_wait_bound(timeout)
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            stop_process(self.process)
            raise TestFailure(f"the program did not end within {timeout}s")

    def stderr(self):
        self.stderr_file.seek(0)
        return self.stderr_file.read().decode(errors="replace")

    def running(self):
        return self.process.poll() is None

    def stop(self):
        if self in _live_programs:
            _live_programs.remove(self)
        return stop_process(self.process)

    def xdotool(self, *args, check_status=True):
        result = run_tool(["xdotool", *args], self.env, f"xdotool {' '.join(args)}", text=True)
        if check_status and result.returncode != 0:
            raise TestFailure(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def main_window(self, timeout=30):
        """The id of the visible top-level window titled like the program, once it is mapped."""
        def find():
            check(self.running(), f"the program ended early:\n{self.stderr()}")
            out = self.xdotool("search", "--onlyvisible", "--name", f"^{TITLE}$", check_status=False)
            ids = out.split()
            return ids[0] if ids else None
        return wait_until(find, timeout, "the main window")

    def window_named(self, pattern, timeout=30):
        def find():
            check(self.running(), f"the program ended early:\n{self.stderr()}")
            ids = self.xdotool("search", "--onlyvisible", "--name", pattern, check_status=False).split()
            return ids[0] if ids else None
        return wait_until(find, timeout, f"a window named {pattern!r}")

    def script_dialog(self, main, timeout=30):
        """The page's alert, confirm or prompt, once shown: the program's own dialog, a second
        visible window under the program's title (WebKit's own would be "JavaScript - ..." and
        drawn inside the page)."""
        def find():
            check(self.running(), f"the program ended early:\n{self.stderr()}")
            webkit = self.xdotool("search", "--onlyvisible", "--name", "^JavaScript", check_status=False).split()
            check(not webkit, "a script dialog is titled by WebKit, not with the window's title")
            ids = self.xdotool("search", "--onlyvisible", "--name", f"^{TITLE}$", check_status=False).split()
            others = [i for i in ids if i != main]
            return others[0] if others else None
        return wait_until(find, timeout, "the page's dialog")

    def dialog_closed(self, dialog, timeout=30):
        wait_until(lambda: dialog not in self.visible_windows(), timeout, "the dialog to close")

    def focus(self, window):
        """Keyboard focus to a window: there is no window manager, so the pointer goes there too.
        Returns once the X server has given the window the focus; the web view's page learns of
        it later, so keys for the page wait for its focus ring (focus_moved)."""
        x, y, width, height = self.geometry(window)
        # No --sync: it waits for a motion event, and none comes when the pointer is already there.
        self.xdotool("mousemove", str(x + width // 2), str(y + height - 20))
        self.xdotool("windowfocus", "--sync", window)

    def click_control(self, window, box, what):
        """Clicks the middle of a control of the page and waits for its focus ring. The click
        needs no keyboard focus; the ring is drawn only once the web view's page is focused and
        active, which is when keys start to reach it: a key sent before that is dropped."""
        x0, y0, x1, y1 = box
        self.focus(window)
        self.click((x0 + x1) // 2, (y0 + y1) // 2)
        return self.focus_moved(window, None, what)

    def click(self, x, y):
        self.xdotool("mousemove", str(x), str(y))
        self.xdotool("click", "1")

    def keys(self, *keys):
        self.xdotool("key", "--delay", "60", *keys)

    def focus_ring(self, window):
        """The box (x0, y0, x1, y1) of the page's focus ring, or None while the page shows none:
        the web view draws it only around the focused control of a focused page."""
        x, y, width, height = self.geometry(window)
        screen = self.capture()
        return screen and screen.bounds(focus_ring_colour, x, y, x + width, y + height)

    def control_box(self, window, predicate, x0=0, y0=0, x1=None, y1=None, step=1):
        """The box of the pixels of the page that match, within a part of the window given
        relative to it; None while the page shows none."""
        x, y, width, height = self.geometry(window)
        screen = self.capture()
        x1 = width if x1 is None else x1
        y1 = height if y1 is None else y1
        return screen and screen.bounds(predicate, x + x0, y + y0, x + x1, y + y1, step)

    def focus_moved(self, window, previous, what, timeout=30):
        """Waits until the page shows its focus ring somewhere other than `previous`."""
        def moved():
            check(self.running(), f"the program ended early:\n{self.stderr()}")
            ring = self.focus_ring(window)
            return ring if ring is not None and ring != previous else None
        return wait_until(moved, timeout, what, interval=0.1)

    def tab_to(self, window, ring, presses, what):
        """Presses Tab `presses` times, each after the page showed the previous move. From a
        page with nothing focused (`ring` None) the first Tab reaches the header's button."""
        for step in range(presses):
            if ring is None:
                ring = self.tab_to_header(window, f"{what} (Tab 1 of {presses})")
                continue
            self.keys("Tab")
            ring = self.focus_moved(window, ring, f"{what} (Tab {step + 1} of {presses})")
        return ring

    def tab_to_header(self, window, what, timeout=30):
        """The first Tab into a page with nothing focused, to the header's button. A window
        just given the focus drops keys until its page has learnt of it, which nothing on the
        screen shows: a Tab that moved nothing is pressed again, and one press too many (both
        arrived) is taken back."""
        with _one_wait(timeout + 5 + 30 + 8 * TOOL_TIMEOUT):
            _, y, _, _ = self.geometry(window)
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                self.keys("Tab")
                try:
                    ring = self.focus_moved(window, None, what, timeout=5)
                except TestFailure:
                    continue
                if ring[3] - y < 100:
                    return ring
                self.keys("shift+Tab")
                ring = self.focus_moved(window, ring, f"{what}, one Tab taken back")
                if ring[3] - y < 100:
                    return ring
            raise TestFailure(f"timed out after {timeout}s waiting for {what}")

    def visible_windows(self):
        return set(self.xdotool("search", "--onlyvisible", "--name", "", check_status=False).split())

    def type(self, text):
        self.xdotool("type", "--delay", "40", text)

    def screenshot(self, path):
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["import", "-window", "root", str(path)], env=self.env, timeout=20,
                       capture_output=True, check=False)

    def capture(self):
        """The whole screen, or None while it cannot be read."""
        shot = run_tool(["import", "-window", "root", "-depth", "8", "ppm:-"], self.env, "a capture of the screen").stdout
        return Screen.from_ppm(shot)

    def geometry(self, window):
        out = self.xdotool("getwindowgeometry", "--shell", window)
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def wait_page_drawn(self, window, timeout=30):
        """Waits for text drawn by the page's script inside the window. The page is loaded only
        after the setup hook, and draws only after its first bridge call has been answered."""
        x, y, width, height = self.geometry(window)

        def drawn():
            check(self.running(), f"the program ended early:\n{self.stderr()}")
            screen = self.capture()
            if screen is None:
                return None
            return screen.find(lambda rgb: sum(rgb) < 300, x, y, x + width, y + height)
        wait_until(drawn, timeout, "the page to draw", interval=0.5)
        return self.capture(), (x, y, width, height)


class Screen:
    def __init__(self, width, height, pixels):
        self.width, self.height, self.pixels = width, height, pixels

    @staticmethod
    def from_ppm(data):
        fields, pos = [], 0
        while len(fields) < 4 and pos < len(data):
            while pos < len(data) and data[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while pos < len(data) and not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        if len(fields) < 4 or fields[0] != b"P6" or fields[3] != b"255":
            return None
        width, height = int(fields[1]), int(fields[2])
        pixels = data[pos + 1:]
        if len(pixels) < width * height * 3:
            return None
        return Screen(width, height, pixels)

    def pixel(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])

    def bounds(self, predicate, x0, y0, x1, y1, step=2):
        """The box around every pixel that matches (sampled every `step` pixels), or None."""
        found = None
        for y in range(max(y0, 0), min(y1, self.height), step):
            for x in range(max(x0, 0), min(x1, self.width), step):
                offset = (y * self.width + x) * 3
                if predicate(self.pixels[offset], self.pixels[offset + 1], self.pixels[offset + 2]):
                    found = (x, y, x, y) if found is None else (
                        min(found[0], x), found[1], max(found[2], x), y)
        return found

    def find(self, predicate, x0, y0, x1, y1, step=2):
        for y in range(max(y0, 0), min(y1, self.height), step):
            for x in range(max(x0, 0), min(x1, self.width), step):
                if predicate(self.pixel(x, y)):
                    return (x, y)
        return None


@contextlib.contextmanager
def desktop():
    """A sandbox and an X display, both gone afterwards."""
    sandbox = Sandbox()
    xvfb = None
    try:
        xvfb = Xvfb()
        yield sandbox, xvfb.display
    finally:
        if xvfb is not None:
            xvfb.stop()
        sandbox.cleanup()


def start_and_wait_for_page(binary, sandbox, display, args=(), timeout=45):
    """Starts the program and waits until the page has drawn; returns (program, screen, window
    geometry). The caller stops the program."""
    program = Program(binary, sandbox.env(display), args)
    try:
        window = program.main_window(timeout)
        screen, geometry = program.wait_page_drawn(window, timeout)
        return program, window, screen, geometry
    except BaseException:
        program.stop()
        raise


DEFAULT_FUNDS = [("fund_tithe", "Tithes", 0), ("fund_offering", "Offerings", 1), ("fund_missions", "Missions", 2)]


def user_tables(db_file):
    return [name for (name,) in query(db_file, "SELECT name FROM sqlite_master WHERE type = 'table' "
                                      "AND name NOT LIKE 'sqlite_%' ORDER BY name")]


def records(db_file):
    """The file's records and schema objects; planner statistics are left out, since the program
    refreshes them at every start."""
    return [line for line in dump(db_file) if "sqlite_stat" not in line and "ANALYZE" not in line]


def bridge(bridge_host, db_file, *requests):
    """Answers of tools/bridge-host for (command, args) pairs, in one session."""
    lines = "".join(json.dumps({"command": c, "args": a}) + "\n" for c, a in requests)
    Path(db_file).parent.mkdir(parents=True, exist_ok=True)
    result = run_tool([bridge_host, str(db_file)], None, "bridge-host's answers", 60, input=lines, text=True)
    check(result.returncode == 0, f"bridge-host failed: {result.stderr}")
    return [json.loads(line) for line in result.stdout.splitlines()]


def church_with_one_member(bridge_host, db_file, pin):
    """A church set up behind `pin` with one member, Ada Lovelace, written through bridge-host."""
    answers = bridge(bridge_host, db_file, ("setup_church", {"name": "Grace Chapel", "admin_pin": pin}),
                     ("unlock_session", {"admin_pin": pin}),
                     ("create_member", {"first_name": "Ada", "last_name": "Lovelace"}))
    check(all("ok" in a for a in answers), f"preparing the file: {answers}")


def generated_church(bridge_host, db_file, size):
    """A church of `size` (generate-church-data's options) written at the program's data path."""
    generator = Path(bridge_host).parent / "generate-church-data"
    Path(db_file).parent.mkdir(parents=True, exist_ok=True)
    made = subprocess.run([str(generator), *size, "--db", str(db_file)], capture_output=True, text=True,
                          timeout=120)
    check(made.returncode == 0, f"generate-church-data failed: {made.stderr}")


BUTTON_FACE = (244, 244, 244)  # a plain button; the header's right half holds only Unlock or Lock


def warning_banner_shown(program, window):
    x, y, width, height = program.geometry(window)
    screen = program.capture()
    return screen is None or screen.find(lambda rgb: rgb == WARNING_BANNER, x, y, x + width, y + height)


def unlock_from_header(program, window, pin, timeout):
    """Clicks the header's Unlock button, types the PIN at its prompt and waits for the unlocked screen."""
    _, _, width, _ = program.geometry(window)
    unlock = wait_until(lambda: program.control_box(window, lambda r, g, b: (r, g, b) == BUTTON_FACE,
                                                    width // 2, 0, width, 100, 2),
                        30, "the header's Unlock button")
    program.click_control(window, unlock, "the PIN prompt")
    program.type(pin)
    program.keys("Return")
    # The header is redrawn before the Giving panel's calls are answered; a key sent in between
    # can land on a control the panel's draw then replaces, so wait for the panel's fields too.
    _, _, width, height = program.geometry(window)
    wait_until(lambda: program.focus_ring(window) is None and not warning_banner_shown(program, window)
               and program.control_box(window, lambda r, g, b: (r, g, b) == BUTTON_FACE, 0, 240, width // 2,
                                       height, 2),
               timeout, "the unlocked main screen with the Giving panel drawn")


def tab_active(program, ring):
    """The tab in the ring drawn as the open one (dark)."""
    screen = program.capture()
    return screen is not None and screen.bounds(lambda r, g, b: (r, g, b) == (0x1A, 0x1A, 0x2E), *ring) is not None
