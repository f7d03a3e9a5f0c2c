#!/usr/bin/env python3
"""The setup screen in the real window: xdotool types the church name and the admin PIN into the
setup form and submits it; the profile row must appear in the database file. Screenshots of the
filled form and of the result are kept in the test's artifacts folder when it fails."""
import sys

from harness import (ARTIFACTS, WARNING_BANNER, check, database_path, desktop, query, run_main,
                     start_and_wait_for_page, wait_until)

FIELD_BORDER = (205, 205, 205)  # a text field's border, the form's first one is at the top
CHURCH_NAME = "Grace Chapel"
ADMIN_PIN = "s3cret-PIN"


def profile(db_file):
    try:
        return query(db_file, "SELECT id, name, admin_pin_hash FROM church_profile")
    except Exception:  # the file may be busy for a moment while the command writes
        return None


def test(binary):
    with desktop() as (sandbox, display):
        db_file = database_path(sandbox.data_home)
        program, window, _, (x, y, width, height) = start_and_wait_for_page(binary, sandbox, display)
        try:
            check(profile(db_file) == [], "a church profile exists before the form was sent")
            # A click into the first field of the form ("Church name"), typing once the page shows
            # it focused; Tab then moves to the PIN, and Return submits. Each key waits for the
            # page to show the previous one's effect.
            first_field = wait_until(lambda: program.control_box(window, lambda r, g, b: (r, g, b) == FIELD_BORDER,
                                                                 width // 2, 0, width // 2 + 1, height),
                                     30, "the setup form's fields")
            field_top = first_field[1]
            name_field = program.click_control(window, (x, field_top, x + width, field_top + 16),
                                               "the church name field to take the focus")
            program.type(CHURCH_NAME)
            pin_field = program.tab_to(window, name_field, 1, "the PIN field to take the focus")
            check(pin_field[1] > name_field[3], f"the focus went from {name_field} to {pin_field}, not down the form")
            program.type(ADMIN_PIN)
            program.screenshot(ARTIFACTS / "setup-form-filled.png")
            program.keys("Return")

            rows = wait_until(lambda: profile(db_file), 30, "the church profile row")
            check(len(rows) == 1, f"profile rows: {rows}")
            row_id, name, pin_hash = rows[0]
            check(row_id == 1 and name == CHURCH_NAME, f"profile row ({row_id}, {name!r})")
            check(pin_hash.startswith("$argon2id$") and ADMIN_PIN not in pin_hash,
                  "the PIN must be stored only as an Argon2id hash")

            # The page reloads through the bridge and draws the main screen, which opens locked:
            # its unlock banner is the one thing on this colour.
            def locked_banner_shown():
                screen = program.capture()
                return screen is not None and screen.find(lambda rgb: rgb == WARNING_BANNER,
                                                          x, y, x + width, y + height)
            wait_until(locked_banner_shown, 20, "the main screen's locked banner", interval=0.5)
            program.screenshot(ARTIFACTS / "setup-done.png")
            check(program.running(), f"the program ended after setting up:\n{program.stderr()}")
        finally:
            program.stop()


if __name__ == "__main__":
    run_main(lambda: test(sys.argv[1]))
