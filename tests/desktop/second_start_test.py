#!/usr/bin/env python3
"""A second start on the same data folder adds nothing: no schema script runs again, no fund is
seeded again, no row appears; and a funds table the user has changed is left as it is."""
import contextlib
import sqlite3
import sys

from harness import (check, database_path, desktop, query, records, run_main, start_and_wait_for_page)


def start_once(binary, sandbox, display):
    program, _, _, _ = start_and_wait_for_page(binary, sandbox, display)
    program.stop()


def test(binary):
    with desktop() as (sandbox, display):
        db_file = database_path(sandbox.data_home)
        start_once(binary, sandbox, display)
        first = records(db_file)
        applied = query(db_file, "SELECT version, applied_at FROM schema_migrations ORDER BY version")

        start_once(binary, sandbox, display)
        second = records(db_file)
        check(query(db_file, "SELECT version, applied_at FROM schema_migrations ORDER BY version") == applied,
              "the schema versions were recorded again")
        added = [line for line in second if line not in first]
        removed = [line for line in first if line not in second]
        check(not added and not removed, f"the second start changed the file: added {added}, removed {removed}")

        # Seeding happens only into an empty table: a removed default fund stays removed.
        with contextlib.closing(sqlite3.connect(db_file)) as conn:
            conn.execute("DELETE FROM funds WHERE id = 'fund_missions'")
            conn.commit()
        start_once(binary, sandbox, display)
        funds = [fund_id for (fund_id,) in query(db_file, "SELECT id FROM funds ORDER BY sort_order")]
        check(funds == ["fund_tithe", "fund_offering"], f"funds after a restart: {funds}")


if __name__ == "__main__":
    run_main(lambda: test(sys.argv[1]))
