#!/usr/bin/env python3
"""Downloads and file inputs in the real window, through the Backup panel: the plain export is
saved where the save dialog says (asking before replacing a file, saving nothing when cancelled),
and the plain import reads the file picked in the standard file chooser."""
import json
import sys
import tempfile
import time
from pathlib import Path

from harness import (ARTIFACTS, TestFailure, bridge, check, database_path, desktop, query,
                     run_main, start_and_wait_for_page, wait_until)

PIN = "123456"
SAVE_DIALOG = "^Save File$"
OPEN_DIALOG = "^Select File$"


def members(db_file):
    rows = query(db_file, "SELECT first_name, last_name FROM members ORDER BY last_name")
    return [f"{first} {last}" for first, last in rows]


def completion_safe_folder(sandbox):
    """A new folder in the temporary folder whose first letter no other entry there starts with.
    The chooser's location entry completes a typed prefix to what all matches share, so a typed
    path stays as typed only where each prefix has one match. Removed with the sandbox."""
    base = Path(tempfile.gettempdir())
    taken = {entry.name[:1] for entry in base.iterdir()}
    free = [c for c in "QXZJKVWYqxzjkvwy0123456789" if c not in taken]
    check(free, f"no free first letter for a folder in {base}")
    folder = Path(tempfile.mkdtemp(prefix=free[0], dir=base))
    sandbox.extra_paths.append(folder)
    return folder


def close_with_return(program, dialog, pattern, attempts=3):
    for _ in range(attempts):
        program.focus(dialog)
        program.keys("Return")
        try:
            wait_until(lambda: not program.xdotool("search", "--onlyvisible", "--name", pattern, check_status=False),
                       2, "the dialog to close")
            return
        except TestFailure:
            continue
    raise TestFailure(f"the dialog {pattern} stayed open")


def saved_backups(home):
    return sorted(home.glob("amberwickfold-desktop-backup-*.json"))


def export_plain(program, window, *keys):
    """Presses Export plaintext backup with `keys` and returns the save dialog."""
    program.focus(window)
    program.keys(*keys)
    return program.window_named(SAVE_DIALOG)


def test(binary, bridge_host):
    with desktop() as (sandbox, display):
        db_file = database_path(sandbox.data_home)
        answers = bridge(bridge_host, db_file, ("setup_church", {"name": "Grace Chapel", "admin_pin": PIN}),
                         ("unlock_session", {"admin_pin": PIN}),
                         ("create_member", {"first_name": "Ada", "last_name": "Lovelace"}))
        check(all("ok" in a for a in answers), f"preparing the file: {answers}")

        program, window, _, _ = start_and_wait_for_page(binary, sandbox, display)
        try:
            # Unlock (the header's button comes first), then open the Backup tab: the header
            # button and the five tabs, Backup last.
            program.focus(window)
            program.keys("Tab", "Return")
            program.type(PIN)
            program.keys("Return")
            time.sleep(1.5)
            program.keys(*["Tab"] * 6, "Return")
            time.sleep(0.5)
            program.screenshot(ARTIFACTS / "backup-panel.png")

            # 1. Saved under the page's file name in the folder the dialog opens in.
            dialog = export_plain(program, window, "Tab", "Return")  # from the Backup tab to the export
            program.screenshot(ARTIFACTS / "backup-save-dialog.png")
            program.focus(dialog)
            program.keys("Return")
            files = wait_until(lambda: saved_backups(sandbox.home), 20, "the saved backup")
            check(len(files) == 1, f"saved files {files}")
            backup = files[0]
            document = json.loads(wait_until(lambda: backup.read_text() or None, 10, "the backup's content"))
            check(document.get("format") == "amberwickfold-desktop-backup", f"saved document {document}")
            check(backup.stat().st_mode & 0o777 == 0o600, f"saved backup mode {backup.stat().st_mode:o}")

            # 2. An existing file is replaced only after the dialog's question is answered.
            backup.write_text("older file\n")
            backup.chmod(0o644)
            dialog = export_plain(program, window, "Return")
            program.focus(dialog)
            program.keys("Return")
            time.sleep(1)
            check(backup.read_text() == "older file\n", "the file was replaced before the user agreed")
            program.screenshot(ARTIFACTS / "backup-replace-question.png")
            program.keys("Return")  # the question's default answer: Replace
            wait_until(lambda: backup.read_text().startswith("{"), 20, "the replaced backup")
            check(json.loads(backup.read_text())["format"] == "amberwickfold-desktop-backup", "replaced content")
            check(backup.stat().st_mode & 0o777 == 0o600, f"replaced backup mode {backup.stat().st_mode:o}")

            # 3. Cancelling the dialog saves nothing.
            backup.unlink()
            dialog = export_plain(program, window, "Return")
            program.focus(dialog)
            program.keys("Escape")
            time.sleep(1.5)
            check(saved_backups(sandbox.home) == [], "a cancelled download left a file")
            check(not program.xdotool("search", "--onlyvisible", "--name", "could not be saved", check_status=False),
                  "a cancelled download reported an error")

            # 4. The import reads the file chosen in the file chooser. A record added since the
            # export is gone after a replacing import.
            picked = completion_safe_folder(sandbox) / "backup.json"
            picked.write_text(json.dumps(document))
            added = bridge(bridge_host, db_file, ("unlock_session", {"admin_pin": PIN}),
                           ("create_member", {"first_name": "Grace", "last_name": "Hopper"}))
            check(all("ok" in a for a in added), f"adding a member: {added}")
            before = members(db_file)
            check(before == ["Grace Hopper", "Ada Lovelace"], f"members before the import: {before}")

            program.focus(window)
            program.keys("Tab", "Tab", "space")  # past the encrypted export to the plain import's input
            chooser = program.window_named(OPEN_DIALOG)
            program.focus(chooser)
            program.keys("ctrl+l")
            program.type(str(picked))
            program.screenshot(ARTIFACTS / "backup-file-chooser.png")
            # The first Return may only settle the entry's completion; the chooser closes once
            # the file is taken.
            close_with_return(program, chooser, OPEN_DIALOG)
            program.focus(window)
            program.keys("Return")  # "Replace all existing records?": OK
            wait_until(lambda: members(db_file) == ["Ada Lovelace"], 20, "the imported records")
            time.sleep(1)
            program.screenshot(ARTIFACTS / "backup-imported.png")
            check(program.running(), f"the program ended:\n{program.stderr()}")
        finally:
            program.stop()


if __name__ == "__main__":
    run_main(lambda: test(sys.argv[1], sys.argv[2]))
