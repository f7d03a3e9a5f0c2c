#!/usr/bin/env python3
"""The treasurer's steps in the real window at church scale, against the same calls answered by
bridge-host.

Each run starts the program under Xvfb on a fresh copy of the church-scale file with
window_steps_shim preloaded; its driver (window_steps_driver.js) unlocks, opens every tab,
saves an offering, exports a plain and an encrypted backup (to the save dialog) and imports
both (file chosen to the result alert), timing each step in the page, and reports every
bridge call each step sent. Right after each window run, bridge-host answers exactly those
calls on a fresh copy of the same file, each call timed from its request line written to its
reply line read. Figures are the medians over the runs, with their spread (lowest-highest);
each row prints its goal and whether the median meets it.

    bench/window_steps.py BUILD_DIR DATA_DIR RESULTS_JSON [--program PATH] [--vs PATH] [--runs N]

--program times another build of the window against the same bridge-host; --vs also times the
window PATH (for example the build before a change) in runs interleaved with the program's,
each with its own replay, and prints its table first.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "desktop"))
import harness  # noqa: E402
from cold_start import fresh_copy  # noqa: E402

PIN = "246810"
PASSWORD = "bench-password-1"
RUN_TIMEOUT = 600
IMPORT_ALERTS = {"import": "Import complete.", "import_encrypted": "Encrypted backup restored."}

# step, caption, goal kind, goal figure: "adds" = window minus back end at most the figure (ms);
# "times" = window at most the figure times the back end; "report" = no goal.
STEPS = [
    ("start", "cold start to Giving drawn", "report", None),
    ("unlock", "unlock (PIN given) to the redraw", "adds", 300),
    ("people", "People tab", "adds", 300),
    ("pledges", "Pledges tab", "adds", 300),
    ("reports", "Reports tab", "adds", 300),
    ("giving", "Giving tab", "adds", 300),
    ("save", "Save offering to the redraw", "adds", 300),
    ("export", "Export plaintext backup to the save dialog", "times", 2),
    ("export_encrypted", "Export encrypted backup to the save dialog", "times", 2),
    ("import", "Import plaintext backup: file chosen to the alert", "times", 1.5),
    ("import_encrypted", "Import encrypted backup: file chosen to the alert", "times", 1.5),
]


def fail(message):
    print(f"window steps: {message}", file=sys.stderr)
    sys.exit(1)


class BridgeHost:
    """One bridge-host process; call() times one request line to its reply line."""

    def __init__(self, binary, db_file):
        self.process = subprocess.Popen([binary, str(db_file)], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL)

    def call(self, line):
        start = time.monotonic()
        self.process.stdin.write(line.encode() + b"\n")
        self.process.stdin.flush()
        reply = self.process.stdout.readline()
        elapsed = (time.monotonic() - start) * 1000
        if not reply:
            fail("bridge-host ended early")
        return elapsed, reply

    def close(self):
        self.process.stdin.close()
        self.process.wait(60)


def request(command, args):
    return json.dumps({"command": command, "args": args}, separators=(",", ":"))


def make_backups(bridge_host, church_db, work):
    """The plain and the encrypted backup of the church file, as the import steps choose them."""
    db_file = work / "backups.sqlite"
    fresh_copy(church_db, db_file)
    host = BridgeHost(bridge_host, db_file)
    files = {}
    try:
        host.call(request("unlock_session", {"admin_pin": PIN}))
        for name, command, args in (("plain", "export_backup", {}),
                                    ("encrypted", "export_backup_encrypted", {"password": PASSWORD})):
            _, reply = host.call(request(command, args))
            envelope = json.loads(reply)
            if "ok" not in envelope:
                fail(f"{command} failed: {envelope}")
            files[name] = work / f"{name}.json"
            files[name].write_text(envelope["ok"], encoding="utf-8")
    finally:
        host.close()
    return files


def driver_with_files(driver, files, work):
    path = work / "driver.js"
    prefix = "window.__awfBenchFiles = " + json.dumps({k: str(v) for k, v in files.items()}) + ";\n"
    path.write_text(prefix + driver.read_text(encoding="utf-8"), encoding="utf-8")
    return path


def window_run(program, shim, driver, church_db, sandbox):
    """One window run: {step: ms}, {step: [request line, ...]}."""
    fresh_copy(church_db, harness.database_path(sandbox.data_home))
    xvfb = harness.Xvfb()
    env = sandbox.env(xvfb.display)
    env.update({"LD_PRELOAD": str(shim), "AWF_BENCH_DRIVER": str(driver)})
    started = time.monotonic() * 1000
    running = harness.Program(str(program), env)
    try:
        figures, calls, alerts = {}, {}, {}

        def finished():
            harness.check(running.running(), f"the program ended early:\n{running.stderr()}")
            lines = [line[len("bench: "):] for line in running.stderr().splitlines() if line.startswith("bench: ")]
            failed = [line for line in lines if line.startswith("failed ")]
            harness.check(not failed, f"the driver failed: {failed[:1]}")
            return lines if "done" in lines else None

        lines = harness.wait_until(finished, RUN_TIMEOUT, "the driver's last step", interval=0.1)
        for line in lines:
            kind, _, rest = line.partition(" ")
            if kind == "drawn":
                figures["start"] = float(rest) - started
            elif kind == "step":
                name, value = rest.split()
                figures[name] = float(value)
            elif kind == "call":
                name, _, text = rest.partition(" ")
                calls.setdefault(name, []).append(text)
            elif kind == "alert":
                name, _, text = rest.partition(" ")
                alerts[name] = json.loads(text)
        for name, expected in IMPORT_ALERTS.items():
            harness.check(alerts.get(name) == expected, f"{name} ended with {alerts.get(name)!r}, not {expected!r}")
        return figures, calls
    finally:
        running.stop()
        xvfb.stop()


def backend_run(bridge_host, church_db, files, calls, work):
    """The same calls, in the same order, through bridge-host: {step: ms}."""
    db_file = work / "replay.sqlite"
    fresh_copy(church_db, db_file)
    host = BridgeHost(bridge_host, db_file)
    figures = {}
    try:
        for name, _, _, _ in STEPS:
            total = 0.0
            for text in calls.get(name, []):
                message = json.loads(text)
                for key, value in message["args"].items():
                    if value == "@file":
                        which = "encrypted" if name.endswith("encrypted") else "plain"
                        message["args"][key] = files[which].read_text(encoding="utf-8")
                elapsed, reply = host.call(request(message["command"], message["args"]))
                if not reply.startswith(b'{"ok":'):
                    fail(f"bridge-host refused {message['command']} in {name}: {reply[:300]!r}")
                total += elapsed
            figures[name] = total
    finally:
        host.close()
    return figures


def spread(values):
    return f"{statistics.median(values) / 1000:.2f} s ({min(values) / 1000:.2f}-{max(values) / 1000:.2f})"


def verdict(kind, goal, window, backend):
    if kind == "adds":
        return f"adds <= {goal / 1000:.1f} s", window - backend <= goal
    if kind == "times":
        return f"<= {goal}x back end", window <= goal * backend
    return "report it", None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("data")
    parser.add_argument("results")
    parser.add_argument("--program")
    parser.add_argument("--vs")
    parser.add_argument("--runs", type=int, default=int(os.environ.get("AWF_WINDOW_RUNS", "5")))
    options = parser.parse_args()
    build, data, results = Path(options.build), Path(options.data), Path(options.results)
    program = Path(options.program) if options.program else build / "src" / "shell" / "amberwickfold-desktop"
    bridge_host = build / "tools" / "bridge-host"
    shim = build / "bench" / "libwindow_steps_shim.so"
    driver = Path(__file__).resolve().parent / "window_steps_driver.js"
    for exe in (program, bridge_host, shim):
        if not exe.exists():
            fail(f"{exe} is not built")

    church_db = data / "church.sqlite"
    if not church_db.exists():
        data.mkdir(parents=True, exist_ok=True)
        subprocess.run([build / "tools" / "generate-church-data", "--db", church_db], check=True,
                       stdout=subprocess.DEVNULL)

    harness.ARTIFACTS = results.parent / "window-steps-artifacts"
    work = Path(tempfile.mkdtemp(prefix="awf-window-steps-"))
    sandbox = harness.Sandbox()
    try:
        files = make_backups(bridge_host, church_db, work)
        driver_file = driver_with_files(driver, files, work)
        programs = ([Path(options.vs)] if options.vs else []) + [program]
        window = {p: {} for p in programs}
        backend = {p: {} for p in programs}
        for run in range(options.runs):
            for timed in programs:
                try:
                    figures, calls = window_run(timed, shim, driver_file, church_db, sandbox)
                except harness.TestFailure as failure:
                    fail(str(failure))
                replayed = backend_run(bridge_host, church_db, files, calls, work)
                for name, value in figures.items():
                    window[timed].setdefault(name, []).append(value)
                for name, value in replayed.items():
                    backend[timed].setdefault(name, []).append(value)
            print(f"window steps: run {run + 1} of {options.runs} done", file=sys.stderr)
    finally:
        sandbox.cleanup()
        shutil.rmtree(work, ignore_errors=True)

    load = os.getloadavg()
    tables = {str(p): table(window[p], backend[p], options.runs, load, p if options.vs else None) for p in programs}
    results.parent.mkdir(parents=True, exist_ok=True)
    results.write_text(json.dumps({"load": load, "tables": tables}, indent=1))


def table(window, backend, runs, load, program):
    of = f" of {program}" if program else ""
    print(f"\n## In the window{of} at 10k members / 100k gifts ({runs} runs; load {load[0]:.1f} {load[1]:.1f})")
    print(f"{'step':52} {'window':>22} {'back end':>22}  goal")
    rows = []
    for name, caption, kind, goal in STEPS:
        if name not in window:
            continue
        w, b = statistics.median(window[name]), statistics.median(backend[name])
        text, met = verdict(kind, goal, w, b)
        state = "" if met is None else ("met" if met else "NOT MET")
        print(f"{caption:52} {spread(window[name]):>22} {spread(backend[name]):>22}  {text}: {state}")
        rows.append({"step": name, "caption": caption, "window_ms": window[name], "backend_ms": backend[name],
                     "goal": text, "met": met})
    return rows


if __name__ == "__main__":
    main()
