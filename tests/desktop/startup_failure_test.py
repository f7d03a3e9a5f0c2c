#!/usr/bin/env python3
"""Every start-up failure ends the program with status 101 and one message on standard error,
before any page request is served."""
import sys

from harness import (STARTUP_FAILURE, Program, Sandbox, Xvfb, check, database_path, run_main)

SETUP_HOOK = "Failed to setup app: error encountered during setup hook: "


def data_home_under_a_file(sandbox):
    blocker = sandbox.root / "not-a-folder"
    blocker.write_text("a regular file\n")
    return blocker / "data", SETUP_HOOK + "Not a directory"


def database_path_is_a_folder(sandbox):
    data_home = sandbox.root / "data"
    db_file = database_path(data_home)
    db_file.mkdir(parents=True)
    return data_home, f"{SETUP_HOOK}unable to open database file: {db_file}"


def database_file_is_not_a_database(sandbox):
    data_home = sandbox.root / "data"
    db_file = database_path(data_home)
    db_file.parent.mkdir(parents=True)
    db_file.write_bytes(b"this is not an SQLite database, and it must stay as it is\n" * 100)
    return data_home, SETUP_HOOK + "file is not a database"


CASES = [data_home_under_a_file, database_path_is_a_folder, database_file_is_not_a_database]


def expect_failure(binary, env, expected, label, exact=True):
    program = Program(binary, env)
    status = program.wait_exit(60)
    stderr = program.stderr()
    check(status == STARTUP_FAILURE, f"{label}: exit status {status}, expected {STARTUP_FAILURE}\n{stderr}")
    lines = [line for line in stderr.splitlines() if line.startswith(("Failed to setup app", "error while running"))]
    matches = len(lines) == 1 and (lines[0] == expected if exact else lines[0].startswith(expected))
    check(matches, f"{label}: start-up message {lines}, expected [{expected!r}]\nstderr:\n{stderr}")


def test(binary):
    xvfb = Xvfb()
    try:
        for case in CASES:
            sandbox = Sandbox()
            try:
                data_home, expected = case(sandbox)
                before = {p: p.read_bytes() for p in sandbox.root.rglob("*") if p.is_file()}
                expect_failure(binary, sandbox.env(xvfb.display, data_home), expected, case.__name__)
                after = {p: p.read_bytes() for p in sandbox.root.rglob("*") if p.is_file() and p in before}
                check(after == before, f"{case.__name__}: a file present before the start was changed")
            finally:
                sandbox.cleanup()
    finally:
        xvfb.stop()

    # No display at all: GTK cannot be initialised, so the application cannot be built.
    sandbox = Sandbox()
    try:
        env = sandbox.env(display=None)
        env.pop("WAYLAND_DISPLAY", None)
        # The rest of the line is GTK's own text.
        expect_failure(binary, env, "error while running Amberwickfold Desktop: ", "no display", exact=False)
        check(not sandbox.data_home.exists(), "no display: the data folder was created anyway")
    finally:
        sandbox.cleanup()


if __name__ == "__main__":
    run_main(lambda: test(sys.argv[1]))
