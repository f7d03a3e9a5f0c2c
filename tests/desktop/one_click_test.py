#!/usr/bin/env python3
"""One click, one command in the real window: while an export runs the window holds input and
hands it to the page afterwards, so a second Return on "Export plaintext backup" pressed during
the export must start no second export; one backup is saved and no second save dialog opens."""
import sys

from harness import (ARTIFACTS, check, database_path, desktop, generated_church, run_main,
                     start_and_wait_for_page, tab_active, unlock_from_header, wait_until)

PIN = "246810"  # set by generate-church-data
SAVE_DIALOG = "^Save File$"
# Enough gifts that the export holds the window for a good part of a second.
SIZE = ["--households", "400", "--members", "1000", "--pledges", "100", "--gifts", "30000"]


def shown(program, pattern):
    return program.xdotool("search", "--onlyvisible", "--name", pattern, check_status=False).split()


def test(binary, bridge_host):
    with desktop() as (sandbox, display):
        generated_church(bridge_host, database_path(sandbox.data_home), SIZE)

        program, window, _, _ = start_and_wait_for_page(binary, sandbox, display)
        try:
            unlock_from_header(program, window, PIN, 60)
            # The header button and the five tabs, Backup last; then its export button.
            tabs = []
            for step in range(6):
                tabs.append(program.tab_to(window, tabs[-1] if tabs else None, 1, f"Tab {step + 1} to Backup"))
            giving_tab, backup_tab = tabs[1], tabs[5]
            program.keys("Return")
            wait_until(lambda: tab_active(program, backup_tab), 30, "the Backup tab to open")
            program.tab_to(window, backup_tab, 1, "the export button")

            # The second Return comes while the first one's export holds the window.
            program.xdotool("key", "--delay", "150", "Return", "Return")
            dialog = program.window_named(SAVE_DIALOG, timeout=60)
            program.screenshot(ARTIFACTS / "one-save-dialog.png")
            program.focus(dialog)
            program.keys("Return")
            files = wait_until(lambda: sorted(sandbox.home.glob("amberwickfold-desktop-backup-*.json")), 60,
                               "the saved backup")

            # Commands are answered in order: once the Giving tab's reads are answered and drawn,
            # a second export would have been answered before them and its dialog opened.
            second = "a second save dialog opened: the held Return ran a second export"

            def moved(previous):
                ring = program.focus_ring(window)
                return "dialog" if shown(program, SAVE_DIALOG) else (ring if ring not in (None, previous) else None)
            program.focus(window)
            ring = wait_until(lambda: moved(None), 30, "the page to show its focused control again")
            for step in range(5):  # Backup, Reports, Pledges, People, Giving
                check(ring != "dialog", second)
                program.keys("shift+Tab")
                ring = wait_until(lambda: moved(ring), 30, f"Shift+Tab {step + 1} to Giving")
            check(ring != "dialog", second)
            check(ring == giving_tab, f"the focus went to {ring}, not to the Giving tab at {giving_tab}")
            program.keys("Return")
            wait_until(lambda: shown(program, SAVE_DIALOG) or tab_active(program, giving_tab), 60,
                       "the Giving tab to open")
            check(not shown(program, SAVE_DIALOG), second)
            check(len(files) == 1, f"saved files {files}")
            check(program.running(), f"the program ended:\n{program.stderr()}")
        finally:
            program.stop()


if __name__ == "__main__":
    run_main(lambda: test(sys.argv[1], sys.argv[2]))
