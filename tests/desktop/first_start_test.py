#!/usr/bin/env python3
"""First start on an empty data folder: the database file is created with both schema versions
and only the three default funds, and the page is drawn once its first bridge call is answered.
Command-line arguments, even ones GTK would act on, are ignored."""
import sys

from harness import (ARTIFACTS, DEFAULT_FUNDS, WARNING_BANNER, check, database_path, desktop, query,
                     run_main, start_and_wait_for_page, user_tables)

IGNORED_ARGS = ["--help", "--display=:4242", "--version", "extra-argument"]


def test(binary):
    with desktop() as (sandbox, display):
        db_file = database_path(sandbox.data_home)
        check(not sandbox.data_home.exists(), "the data folder should not exist before the first start")
        program, _, screen, (x, y, width, height) = start_and_wait_for_page(binary, sandbox, display, IGNORED_ARGS)
        try:
            # The page's banner for a failed first call is drawn on this colour.
            banner = screen.find(lambda rgb: rgb == WARNING_BANNER, x, y, x + width, y + height)
            check(banner is None, f"the page shows its warning banner (at {banner})")
            program.screenshot(ARTIFACTS / "first-start.png")
            check(program.running(), "the program should keep running after start-up")
            check(db_file.is_file(), f"expected the database file at {db_file}")

            versions = [v for (v,) in query(db_file, "SELECT version FROM schema_migrations ORDER BY version")]
            check(versions == [1, 2], f"schema versions {versions}, expected [1, 2]")

            funds = query(db_file, "SELECT id, name, sort_order FROM funds ORDER BY sort_order")
            check(funds == DEFAULT_FUNDS, f"funds {funds}, expected {DEFAULT_FUNDS}")

            for table in user_tables(db_file):
                if table in ("schema_migrations", "funds"):
                    continue
                (count,), = query(db_file, f'SELECT COUNT(*) FROM "{table}"')
                check(count == 0, f"table {table} holds {count} rows after the first start")
        finally:
            program.stop()
        stderr = program.stderr()
        check("Failed to setup app" not in stderr and "error while running" not in stderr,
              f"unexpected start-up error:\n{stderr}")


if __name__ == "__main__":
    run_main(lambda: test(sys.argv[1]))
