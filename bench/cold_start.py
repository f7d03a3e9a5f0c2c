#!/usr/bin/env python3
"""Cold start to a drawn page with data: from starting amberwickfold-desktop on the church-scale
database until its screen shows the Giving page with the answers of the page's first five bridge
calls drawn, against a bare WebKitGTK window (cold-start-anchor) showing the same page with
the same replies, recorded from the real program on the same file.

"Drawn" is read off the screen: cold-start-watch reads the whole screen every few milliseconds
until it shows exactly the screen the anchor settled on once it had answered every call, so the
figure is what the user waits for, and the program must draw the very same pixels. Program and anchor runs are
interleaved, each in a fresh Xvfb on a fresh copy of the file; the figures are the medians.
Writes Google Benchmark JSON for bench/report.py.

    bench/cold_start.py BUILD_DIR DATA_DIR RESULTS_JSON
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "desktop"))
import harness  # noqa: E402  (Xvfb and Sandbox only)

# The page's calls before its Giving panel is complete, as its script sends them.
REQUESTS = [("get_bootstrap_state", {}), ("list_members", {}), ("list_contributions", {"limit": 100}),
            ("pledge_balances", {}), ("list_funds", {})]
RUNS = int(os.environ.get("AWF_COLD_START_RUNS", "7"))
# The window is 960x640 at the screen's corner; its right edge holds the overlay scrollbar,
# which fades in and out for seconds after the page has drawn.
SCROLLBAR = "944,0,960,640"
ANCHOR_DONE = "every recorded reply answered"


def fail(message):
    print(f"cold start: {message}", file=sys.stderr)
    sys.exit(1)


def request_text(command, args):
    return json.dumps({"command": command, "args": args}, separators=(",", ":"))


def fresh_copy(church_db, target):
    target.parent.mkdir(parents=True, exist_ok=True)
    for suffix in ("", "-journal", "-wal", "-shm"):
        Path(str(target) + suffix).unlink(missing_ok=True)
    shutil.copyfile(church_db, target)
    # On disk before the start: the program's first sync would otherwise write out the copy.
    with open(target, "rb+") as copy:
        os.fsync(copy.fileno())


def record_replies(bridge_host, db_file, out):
    lines = "".join(request_text(c, a) + "\n" for c, a in REQUESTS)
    result = subprocess.run([bridge_host, str(db_file)], input=lines, capture_output=True, text=True, timeout=120)
    if result.returncode != 0:
        fail(f"bridge-host failed: {result.stderr}")
    replies = result.stdout.splitlines()
    if len(replies) != len(REQUESTS) or not all(r.startswith('{"ok":') for r in replies):
        fail(f"bridge-host did not answer every call: {result.stdout[:500]}")
    out.write_text("".join(f"{request_text(c, a)}\n{reply}\n" for (c, a), reply in zip(REQUESTS, replies)))
    return {c: len(r) for (c, _), r in zip(REQUESTS, replies)}


def watch(watcher, mode, screen, log, command, sandbox, church_db):
    """One cold start in its own X display; returns the watcher's figures by name."""
    fresh_copy(church_db, harness.database_path(sandbox.data_home))
    marker = [ANCHOR_DONE] if mode == "record" else []
    xvfb = harness.Xvfb()
    try:
        result = subprocess.run([watcher, mode, str(screen), str(log), SCROLLBAR, *marker, "--", *command],
                                env=sandbox.env(xvfb.display), capture_output=True, text=True, timeout=120)
    finally:
        xvfb.stop()
    if result.returncode != 0:
        fail(f"{Path(command[0]).name} ({mode}) failed: {result.stderr.strip()}\n  its stderr: {log}")
    figures = {}
    for line in result.stdout.splitlines():
        name, value = line.split()
        figures.setdefault(name, []).append(float(value))
    return figures


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    build, data, results = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    if not shutil.which("Xvfb"):
        print("cold start: skipped, there is no Xvfb here to show the window on", file=sys.stderr)
        return
    program = build / "src" / "shell" / "amberwickfold-desktop"
    anchor = build / "bench" / "cold-start-anchor"
    watcher = build / "bench" / "cold-start-watch"
    for exe in (program, anchor, watcher, build / "tools" / "bridge-host", build / "tools" / "dump-assets"):
        if not exe.exists():
            fail(f"{exe} is not built")

    church_db = data / "church.sqlite"
    if not church_db.exists():
        gifts = os.environ.get("AWF_BENCH_GIFTS")
        subprocess.run([build / "tools" / "generate-church-data", *(["--gifts", gifts] if gifts else []),
                        "--db", church_db], check=True, stdout=subprocess.DEVNULL)

    work = Path(tempfile.mkdtemp(prefix="awf-cold-start-"))
    sandbox = harness.Sandbox()  # one home for every run, so the page shows the same file path
    done = False
    try:
        assets, replies = work / "assets", work / "replies.txt"
        subprocess.run([build / "tools" / "dump-assets", assets], check=True)
        db_file = harness.database_path(sandbox.data_home)
        fresh_copy(church_db, db_file)
        sizes = record_replies(build / "tools" / "bridge-host", db_file, replies)
        # Every run starts on the file as the program left it: a generated file lacks the planner
        # statistics that the program's first start (like every import) records.
        church_db = work / "church.sqlite"
        shutil.copyfile(db_file, church_db)
        print("cold start: reply sizes " + ", ".join(f"{c} {n / 1024:.0f} KiB" for c, n in sizes.items()),
              file=sys.stderr)
        commands = {"program": [str(program)], "anchor": [str(anchor), str(assets), str(replies)]}

        # The reference: the anchor's screen once every call is answered and drawn. A program
        # that never shows it fails its run (the watcher keeps its last screen).
        reference = work / "drawn.ppm"
        watch(watcher, "record", reference, work / "anchor-record.log", commands["anchor"], sandbox, church_db)
        if "no recorded reply" in (work / "anchor-record.log").read_text():
            fail(f"the page made a call without a recorded reply: {work / 'anchor-record.log'}")

        times = {"program": [], "anchor": []}
        timelines = {"program": [], "anchor": []}
        for run in range(RUNS):
            # Alternating which goes first, so neither always follows the other.
            for name in (("program", "anchor") if run % 2 == 0 else ("anchor", "program")):
                figures = watch(watcher, "until", reference, work / f"{name}-{run}.log", commands[name], sandbox,
                                church_db)
                times[name].append(figures["drawn_ms"][0])
                timelines[name].append(figures.get("change_ms", []))
        for name in ("program", "anchor"):
            ordered = sorted(range(RUNS), key=lambda i: times[name][i])
            middle = ordered[RUNS // 2]
            print(f"cold start: {name} drawn at " + " ".join(f"{t:.0f}" for t in times[name]) + " ms; screen changes "
                  "of its median run at " + " ".join(f"{t:.0f}" for t in timelines[name][middle]) + " ms",
                  file=sys.stderr)
        done = True
    finally:
        sandbox.cleanup()
        if done:
            shutil.rmtree(work, ignore_errors=True)
        else:
            print(f"cold start: its screens and logs are kept in {work}", file=sys.stderr)

    results.write_text(json.dumps({"benchmarks": [
        {"name": f"cold_start_{name}", "run_type": "iteration", "real_time": statistics.median(times[name]),
         "time_unit": "ms"} for name in ("program", "anchor")]}, indent=1))


if __name__ == "__main__":
    main()
