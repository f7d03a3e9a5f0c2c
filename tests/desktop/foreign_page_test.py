#!/usr/bin/env python3
"""A document of another origin in the window cannot reach a command: a navigation to a data:
page never shows it, and a foreign page that is shown anyway (the window's navigation policy
blocked by the preloaded foreign_page_shim) has its request refused without running anything."""
import json
import sys

from harness import (ARTIFACTS, TestFailure, check, database_path, desktop, query, run_main,
                     start_and_wait_for_page, wait_until)

SAVE_DIALOG = "^Save File$"
REFUSAL = "Requests are answered only for the program's own page."


def shim_lines(program):
    return [line[len("shim: "):] for line in program.stderr().splitlines() if line.startswith("shim: ")]


def church_rows(db_file):
    return query(db_file, "SELECT COUNT(*) FROM church_profile")[0][0]


def run_mode(binary, shim, mode, expect):
    with desktop() as (sandbox, display):
        env_extra = {"LD_PRELOAD": shim, "FOREIGN_PAGE_MODE": mode}
        original_env = sandbox.env

        def env(*args, **kwargs):
            return dict(original_env(*args, **kwargs), **env_extra)
        sandbox.env = env
        program, _, _, _ = start_and_wait_for_page(binary, sandbox, display)
        try:
            try:
                expect(program)
            except TestFailure:
                program.screenshot(ARTIFACTS / f"foreign-page-{mode}.png")
                print(program.stderr(), file=sys.stderr)
                raise
            check(program.running(), f"the program ended:\n{program.stderr()}")
            check(church_rows(database_path(sandbox.data_home)) == 0, "the foreign page set up a church")
        finally:
            program.stop()


def navigation_is_refused(program):
    def settled():
        visible = program.xdotool("search", "--onlyvisible", "--name", SAVE_DIALOG, check_status=False)
        return visible or any(line.startswith("load-failed") for line in shim_lines(program))
    wait_until(settled, 30, "the navigation to the data: page to be turned away")
    lines = shim_lines(program)
    check("committed data:" not in lines, f"the data: page was shown: {lines}")
    foreign_titles = [line for line in lines if line.startswith(("title foreign", "title reply", "title error"))]
    check(not foreign_titles, f"the data: page ran: {lines}")


def request_is_refused(program):
    def answered():
        titles = [line for line in shim_lines(program) if line.startswith(("title reply", "title error", "title no", "title threw"))]
        return titles[-1] if titles else None
    title = wait_until(answered, 30, "the foreign page's request to be answered")
    check(title == "title reply " + json.dumps({"error": REFUSAL}, separators=(",", ":")),
          f"the foreign page's request got: {title}")


def test(binary, shim):
    run_mode(binary, shim, "navigate", navigation_is_refused)
    run_mode(binary, shim, "bypass", request_is_refused)


if __name__ == "__main__":
    run_main(lambda: test(sys.argv[1], sys.argv[3]))
