#!/usr/bin/env python3
"""Downloads and file inputs in the real window, through the Backup panel: the plain export is
saved where the save dialog says (asking before replacing a file, saving nothing when cancelled),
byte for byte what bridge-host exports, and the plain import reads the file picked in the
standard file chooser into exactly the church it holds."""
import json
import re
import sys
import tempfile
from pathlib import Path

from harness import (ARTIFACTS, TestFailure, bridge, check, church_with_one_member, database_path, desktop,
                     query, run_main, start_and_wait_for_page, tab_active, unlock_from_header, wait_until)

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


def shown(program, pattern):
    return bool(program.xdotool("search", "--onlyvisible", "--name", pattern, check_status=False))


def open_button(program, chooser):
    """The chooser's Open button once it is sensitive, or None: it stays greyed out until the
    chooser has resolved the typed location to a file, and a Return before that is ignored."""
    _, _, width, height = program.geometry(chooser)
    ready = lambda r, g, b: b - r > 60 or r + g + b < 300  # the suggested action's blue, or dark text
    return program.control_box(chooser, ready, width - 110, height - 40, width, height, 2)


# A name that every layer must carry unchanged: quotes and a backslash (escaped in the reply), a
# control character, and text beyond ASCII in two, three and four bytes.
MARKED = {"first_name": 'Zoë "Q"\tx', "last_name": "Back\\slash € 😀"}


def without_export_time(document):
    """The document's bytes with its instant of export blanked, the one field two exports of the
    same records may differ in."""
    return re.sub(rb'"exported_at"\s*:\s*"[^"]*"', b'"exported_at":""', document, count=1)


def exported(bridge_host, db_file):
    answers = bridge(bridge_host, db_file, ("unlock_session", {"admin_pin": PIN}), ("export_backup", {}))
    check("ok" in answers[-1], f"bridge-host's export: {answers[-1]}")
    return without_export_time(answers[-1]["ok"].encode("utf-8"))


def saved_backups(home):
    return sorted(home.glob("amberwickfold-desktop-backup-*.json"))


def refocus(program, window):
    """Keyboard focus back to the window, once the page shows its focused control again."""
    program.focus(window)
    return program.focus_moved(window, None, "the page to show its focused control again")


def export_plain(program, window):
    """Presses the focused Export plaintext backup and returns the save dialog."""
    refocus(program, window)
    program.keys("Return")
    return program.window_named(SAVE_DIALOG)


def test(binary, bridge_host):
    with desktop() as (sandbox, display):
        db_file = database_path(sandbox.data_home)
        church_with_one_member(bridge_host, db_file, PIN)
        marked = bridge(bridge_host, db_file, ("unlock_session", {"admin_pin": PIN}), ("create_member", MARKED))
        check(all("ok" in a for a in marked), f"adding the marked member: {marked}")
        marked_name = f"{MARKED['first_name']} {MARKED['last_name']}"

        program, window, _, _ = start_and_wait_for_page(binary, sandbox, display)
        try:
            # Unlock with a click on the header's button, typing once the page shows the PIN
            # prompt's field focused; then open the Backup tab with the keys: the header button
            # and the five tabs, Backup last. Each key waits for the page to show the previous
            # one's effect.
            unlock_from_header(program, window, PIN, 30)
            ring = program.tab_to(window, None, 6, "the Backup tab")
            program.keys("Return")
            wait_until(lambda: tab_active(program, ring), 30, "the Backup tab to open")
            program.screenshot(ARTIFACTS / "backup-panel.png")
            ring = program.tab_to(window, ring, 1, "the export button")  # from the Backup tab to the export

            # 1. Saved under the page's file name in the folder the dialog opens in.
            dialog = export_plain(program, window)
            program.screenshot(ARTIFACTS / "backup-save-dialog.png")
            program.focus(dialog)
            program.keys("Return")
            files = wait_until(lambda: saved_backups(sandbox.home), 20, "the saved backup")
            check(len(files) == 1, f"saved files {files}")
            backup = files[0]
            document = json.loads(wait_until(lambda: backup.read_text() or None, 10, "the backup's content"))
            check(document.get("format") == "amberwickfold-desktop-backup", f"saved document {document}")
            check(backup.stat().st_mode & 0o777 == 0o600, f"saved backup mode {backup.stat().st_mode:o}")
            saved = backup.read_bytes()
            check(without_export_time(saved) == exported(bridge_host, db_file),
                  "the saved backup differs from bridge-host's export of the same records")

            # 2. An existing file is replaced only after the dialog's question is answered.
            backup.write_text("older file\n")
            backup.chmod(0o644)
            dialog = export_plain(program, window)
            before = program.visible_windows()
            program.focus(dialog)
            program.keys("Return")
            wait_until(lambda: program.visible_windows() - before, 20, "the question whether to replace the file")
            check(backup.read_text() == "older file\n", "the file was replaced before the user agreed")
            program.screenshot(ARTIFACTS / "backup-replace-question.png")
            program.keys("Return")  # the question's default answer: Replace
            wait_until(lambda: backup.read_text().startswith("{"), 20, "the replaced backup")
            check(json.loads(backup.read_text())["format"] == "amberwickfold-desktop-backup", "replaced content")
            check(backup.stat().st_mode & 0o777 == 0o600, f"replaced backup mode {backup.stat().st_mode:o}")

            # 3. Cancelling the dialog saves nothing.
            backup.unlink()
            dialog = export_plain(program, window)
            program.focus(dialog)
            program.keys("Escape")
            wait_until(lambda: not shown(program, SAVE_DIALOG), 20, "the cancelled save dialog to close")
            check(saved_backups(sandbox.home) == [], "a cancelled download left a file")
            check(not shown(program, "could not be saved"), "a cancelled download reported an error")

            # 4. The import reads the file chosen in the file chooser. A record added since the
            # export is gone after a replacing import.
            picked = completion_safe_folder(sandbox) / "backup.json"
            picked.write_bytes(b"\xef\xbb\xbf" + saved)  # a page reading text drops the byte order mark
            added = bridge(bridge_host, db_file, ("unlock_session", {"admin_pin": PIN}),
                           ("create_member", {"first_name": "Grace", "last_name": "Hopper"}))
            check(all("ok" in a for a in added), f"adding a member: {added}")
            before = members(db_file)
            check(before == [marked_name, "Grace Hopper", "Ada Lovelace"], f"members before the import: {before}")

            ring = refocus(program, window)
            program.tab_to(window, ring, 2, "the plain import's input")  # past the encrypted export
            program.keys("space")
            chooser = program.window_named(OPEN_DIALOG)
            program.focus(chooser)
            program.keys("ctrl+l")
            program.type(str(picked))
            program.screenshot(ARTIFACTS / "backup-file-chooser.png")
            opening = wait_until(lambda: open_button(program, chooser), 30, "the chooser's Open button to be ready")
            program.click((opening[0] + opening[2]) // 2, (opening[1] + opening[3]) // 2)
            wait_until(lambda: not shown(program, OPEN_DIALOG), 30, "the file chooser to close")
            question = program.script_dialog(window)  # whether to replace all records
            program.screenshot(ARTIFACTS / "backup-replace-confirm.png")
            program.focus(question)
            program.keys("Return")  # "Replace all existing records?": OK
            wait_until(lambda: members(db_file) == [marked_name, "Ada Lovelace"], 20, "the imported records")
            check(exported(bridge_host, db_file) == without_export_time(saved),
                  "the imported church differs from the chosen file")
            program.screenshot(ARTIFACTS / "backup-imported.png")
            check(program.running(), f"the program ended:\n{program.stderr()}")
        finally:
            program.stop()


if __name__ == "__main__":
    run_main(lambda: test(sys.argv[1], sys.argv[2]))
