#!/usr/bin/env python3
"""The page's alert and prompts in the real window are the program's own dialogs, titled like the
window: the alert of a refused add is closed with OK; a prompt's Cancel ends the name edit, and
what is typed into its entry reaches the page and the database file. Screenshots of each dialog
are kept in the test's artifacts folder."""
import sys

from harness import (ARTIFACTS, check, church_with_one_member, database_path, desktop, query, run_main,
                     start_and_wait_for_page, unlock_from_header, wait_until)

PIN = "123456"


def names(db_file):
    return query(db_file, "SELECT first_name, last_name FROM members ORDER BY last_name")


def answer(program, dialog, *keys, text=None):
    """Types into the dialog (replacing its preset entry) and presses the keys; waits until it closes."""
    program.focus(dialog)
    if text is not None:
        program.keys("ctrl+a")
        program.type(text)
    program.keys(*keys)
    program.dialog_closed(dialog)


def open_people(program, window):
    """From a page with nothing focused: the header button, Giving, People; then past the other
    tabs to the panel's first field."""
    ring = program.tab_to(window, None, 3, "the People tab")
    program.keys("Return")
    return program.tab_to(window, ring, 4, "the First field")


def test(binary, bridge_host):
    with desktop() as (sandbox, display):
        db_file = database_path(sandbox.data_home)
        church_with_one_member(bridge_host, db_file, PIN)

        program, window, _, _ = start_and_wait_for_page(binary, sandbox, display)
        try:
            # Locked: adding a member is refused, in an alert.
            program.focus(window)
            ring = open_people(program, window)
            program.type("Grace")
            program.tab_to(window, ring, 1, "the Last field")
            program.type("Hopper")
            program.keys("Return")
            dialog = program.script_dialog(window)
            program.screenshot(ARTIFACTS / "alert.png")
            answer(program, dialog, "Return")
            check(names(db_file) == [("Ada", "Lovelace")], f"members after the refused add: {names(db_file)}")

            # Unlocked, the name edit asks two prompts.
            unlock_from_header(program, window, PIN, 30)
            ring = open_people(program, window)
            # Last, Add, then the one member's Edit name.
            ring = program.tab_to(window, ring, 3, "the Edit name button")

            program.keys("Return")
            dialog = program.script_dialog(window)
            program.screenshot(ARTIFACTS / "prompt-first-name.png")
            answer(program, dialog, "Escape")  # Cancel: the edit ends without the second prompt

            program.focus(window)
            program.focus_moved(window, None, "the Edit name button focused again")
            program.keys("Return")
            dialog = program.script_dialog(window)
            answer(program, dialog, "Return", text="Augusta")
            dialog = program.script_dialog(window)
            program.screenshot(ARTIFACTS / "prompt-last-name.png")
            answer(program, dialog, "Return", text="King")
            wait_until(lambda: names(db_file) == [("Augusta", "King")], 20, "the edited name in the file")
            check(program.running(), f"the program ended:\n{program.stderr()}")
        finally:
            program.stop()


if __name__ == "__main__":
    run_main(lambda: test(sys.argv[1], sys.argv[2]))
