#!/usr/bin/env python3
"""The export and the plain import timed as whole processes, each paired with its baseline and
run in turn (A B A B ...), so both share the same drift of machine load:

- export: tools/bridge-host answering export_backup against `sqlite3 -json` of the six tables,
  both writing their output to a file;
- import (replace) of the church's own export against the physical limit: sqlite3 loading the
  same rows into a new file of this schema, rows in id order from a copy written in id order,
  secondary indexes built after, foreign keys on, rollback journal, full sync, 2 GiB cache;
- with --small-data, the same import and its anchor on the 100k-gift church, for the import's
  growth and its ratio at that scale.
- reading the import's request: bridge-host given import_backup of the church's own export with
  the session locked, so it reads and decodes the request and is refused before the import,
  against one pass of the import's own reader over the document, already in memory.

Writes the medians (and the spread) in Google Benchmark's JSON shape for bench/report.py.

    bench/whole_process.py BUILD_DIR DATA_DIR OUT_JSON [--small-data DIR] [--runs N] [--warmup N]
"""
import argparse
import json
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import time
from pathlib import Path

PIN = "246810"
TABLES = ["households", "members", "funds", "pledges", "contributions", "contribution_audit"]


def request(command, **args):
    return json.dumps({"command": command, "args": args}, separators=(",", ":"))


def read_through(paths):
    """Reads each file once, so that a run finds its inputs in the page cache: this machine's
    kernel takes back pages it has not seen used for a while (more of a large file than of a
    small one), and a run would otherwise read an unknown part of its input from the disk."""
    buffer = bytearray(16 << 20)
    for path in paths:
        with open(path, "rb", buffering=0) as f:
            while f.readinto(buffer):
                pass


def timed(argv, stdin_path, stdout_path, inputs=()):
    """Wall seconds of one process, its input and output files given (peak memory is
    bench/memory.py's: a child's ru_maxrss would count this script's own). `inputs` are the
    files it reads besides its standard input."""
    read_through([stdin_path, *inputs])
    with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout:
        # Every run starts with the file system's earlier writes on disk: otherwise the kernel
        # flushes an earlier run's files (a gigabyte of outputs at 1M) in the middle of a later
        # run, whichever it is.
        os.sync()
        start = time.perf_counter()
        proc = subprocess.run(argv, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
    if proc.returncode != 0:
        raise RuntimeError(f"{argv[0]} failed ({proc.returncode}): {proc.stderr.decode(errors='replace')[:500]}")
    return seconds


def export_script(query_bench, work):
    """The export's own six statements, as the program holds them, in sqlite3's JSON mode."""
    script = work / "cli_export.sql"
    statements = subprocess.run([query_bench, "--export-sql"], check=True, capture_output=True, text=True).stdout
    script.write_text("PRAGMA foreign_keys = ON;\n.mode json\n" + statements)
    return script


def id_ordered_copy(church_db, work):
    """The six tables in id order in a file of their own (made once, not timed), and the schema
    split into its tables and its secondary indexes."""
    source = work / "anchor_source.sqlite"
    con = sqlite3.connect(church_db)
    rows = con.execute("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE sql IS NOT NULL "
                       "AND name NOT LIKE 'sqlite_%' ORDER BY rowid").fetchall()
    tables = [sql for kind, name, _, sql in rows if kind == "table"]
    indexes = [sql for kind, name, tbl, sql in rows if kind == "index" and tbl in TABLES]
    if not source.exists():
        partial = work / "anchor_source.sqlite.partial"
        partial.unlink(missing_ok=True)
        con.execute(f"ATTACH DATABASE '{partial}' AS copy")
        for t in TABLES:
            con.execute(f"CREATE TABLE copy.{t} AS SELECT * FROM main.{t} ORDER BY id")
        con.commit()
        con.execute("DETACH DATABASE copy")
        partial.rename(source)
    con.close()
    return source, tables, indexes


def anchor_script(source, tables, indexes, work):
    script = work / "anchor_load.sql"
    body = ["PRAGMA foreign_keys = ON;", "PRAGMA journal_mode = DELETE;", "PRAGMA synchronous = FULL;",
            "PRAGMA cache_size = -2097152;", f"ATTACH DATABASE '{source}' AS src;", "BEGIN;"]
    body += [sql + ";" for sql in tables]
    # Parents before the rows that point to them.
    body += [f"INSERT INTO main.{t} SELECT * FROM src.{t};" for t in TABLES]
    body += [sql + ";" for sql in indexes]
    body += ["COMMIT;"]
    script.write_text("\n".join(body) + "\n")
    return script


def import_request(data_dir, work, tag):
    """unlock_session, then import_backup (replace) of the church's own export, one line each."""
    path = work / f"import_request_{tag}.jsonl"
    if not path.exists():
        text = (data_dir / "backup.json").read_text()
        partial = path.with_suffix(".partial")
        with open(partial, "w") as f:
            f.write(request("unlock_session", admin_pin=PIN) + "\n")
            f.write(request("import_backup", backup_json=text, replace=True) + "\n")
        partial.rename(path)
    return path


def read_request(data_dir, work):
    """import_backup of the church's own export alone: with the session locked it is refused
    once read."""
    path = work / "read_request.jsonl"
    if not path.exists():
        text = (data_dir / "backup.json").read_text()
        partial = path.with_suffix(".partial")
        with open(partial, "w") as f:
            f.write(request("import_backup", backup_json=text, replace=True) + "\n")
        partial.rename(path)
    return path


def check_import_reply(out_path):
    lines = Path(out_path).read_text().splitlines()
    if len(lines) != 2 or not all(line.startswith('{"ok":') for line in lines):
        raise RuntimeError("import_backup did not succeed: " + " | ".join(l[:300] for l in lines))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("data")
    ap.add_argument("out")
    ap.add_argument("--small-data", help="the 100k-gift data folder, for the import's growth")
    ap.add_argument("--runs", type=int, default=int(os.environ.get("AWF_BENCH_REPETITIONS", "3")))
    ap.add_argument("--warmup", type=int, default=1, help="rounds run first and not counted")
    args = ap.parse_args()
    build, data = Path(args.build), Path(args.data)
    bridge_host = str(build / "tools" / "bridge-host")
    work = data / "whole_process"
    work.mkdir(exist_ok=True)
    church = data / "church.sqlite"
    if not (data / "backup.json").exists():
        sys.exit(f"{data}/backup.json is missing: run the benchmark programs on this data first")

    export_request = work / "export_request.jsonl"
    export_request.write_text(request("export_backup") + "\n")
    cli_export = export_script(str(build / "bench" / "query_bench"), work)
    scales = [("", data)] + ([("_100k", Path(args.small_data))] if args.small_data else [])
    requests = {tag: import_request(d, work, tag or "main") for tag, d in scales}
    anchors = {}
    for tag, d in scales:
        # A start of this build first, so that each file, its copies and the anchor's schema have
        # the indexes this build keeps (a start drops retired ones and adds new ones).
        subprocess.run([bridge_host, str(d / "church.sqlite")], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, check=True)
        scale_work = d / "whole_process"
        scale_work.mkdir(exist_ok=True)
        source, tables, indexes = id_ordered_copy(d / "church.sqlite", scale_work)
        anchors[tag] = (anchor_script(source, tables, indexes, scale_work), source)

    def program_export():
        return timed([bridge_host, str(church)], export_request, work / "export_out.json", [church])

    def cli_export_json():
        return timed(["sqlite3", "-batch", "-bail", str(church)], cli_export, work / "cli_export_out.json", [church])

    def program_import(tag, d):
        def run():
            target = work / f"import_target{tag}.sqlite"
            for p in (target, Path(str(target) + "-journal")):
                p.unlink(missing_ok=True)
            shutil.copyfile(d / "church.sqlite", target)
            out = work / f"import_out{tag}.jsonl"
            figure = timed([bridge_host, str(target)], requests[tag], out, [target])
            check_import_reply(out)
            return figure
        return run

    read_request_path = read_request(data, work)

    def program_read_request():
        out = work / "read_request_out.jsonl"
        figure = timed([bridge_host, str(church)], read_request_path, out)
        if Path(out).read_text() != '{"error":"Unlock with admin PIN to import."}\n':
            raise RuntimeError("the read request was not refused as locked: " + Path(out).read_text()[:300])
        return figure

    def reader_pass():
        out = subprocess.run([str(build / "bench" / "backup_bench"), "--read-pass", str(data / "backup.json")],
                             check=True, capture_output=True, text=True).stdout
        return float(out)

    def anchor_load(tag):
        def run():
            target = work / f"anchor_target{tag}.sqlite"
            for p in (target, Path(str(target) + "-journal")):
                p.unlink(missing_ok=True)
            script, source = anchors[tag]
            return timed(["sqlite3", "-batch", "-bail", str(target)], script, work / "anchor_out.txt", [source])
        return run

    measures = {"process_export_backup": program_export, "process_cli_export_json": cli_export_json,
                "process_read_import_request": program_read_request, "reader_pass": reader_pass}
    for tag, d in scales:
        measures["process_import_backup_replace" + tag] = program_import(tag, d)
        measures["process_anchor_load" + tag] = anchor_load(tag)

    figures = {name: [] for name in measures}
    for _ in range(args.warmup):
        for run in measures.values():
            run()
    for _ in range(args.runs):
        for name, run in measures.items():
            figures[name].append(run())

    benchmarks = []
    print(f"  load average at the end: {os.getloadavg()}", file=sys.stderr)
    for name, seconds in figures.items():
        print(f"  {name:40} median {statistics.median(seconds):8.2f} s  min {min(seconds):.2f}  "
              f"max {max(seconds):.2f}", file=sys.stderr)
        benchmarks.append({"name": f"BM_{name}_median", "run_type": "aggregate", "aggregate_name": "median",
                           "real_time": statistics.median(seconds) * 1e3, "time_unit": "ms",
                           "min_ms": min(seconds) * 1e3, "max_ms": max(seconds) * 1e3})
    pairs = [("process_export_backup", "process_cli_export_json"),
             ("process_import_backup_replace", "process_anchor_load"),
             ("process_read_import_request", "reader_pass")]
    if args.small_data:
        pairs += [("process_import_backup_replace_100k", "process_anchor_load_100k"),
                  ("process_import_backup_replace", "process_import_backup_replace_100k")]
    goals = {("process_export_backup", "process_cli_export_json"): 1.0,
             ("process_import_backup_replace", "process_anchor_load"): 1.5,
             ("process_import_backup_replace_100k", "process_anchor_load_100k"): 1.5,
             ("process_read_import_request", "reader_pass"): 1.5,
             # Linear growth: ten times the gifts in at most ten times the time.
             ("process_import_backup_replace", "process_import_backup_replace_100k"): 10.0}
    for a, b in pairs:
        ratios = [x / y for x, y in zip(figures[a], figures[b])]
        goal = goals.get((a, b))
        verdict = "" if goal is None else (f"  goal <= {goal:.1f}x: "
                                           + ("met" if statistics.median(ratios) <= goal else "NOT MET"))
        print(f"  {a} / {b}: pair ratios median {statistics.median(ratios):.2f}x  "
              f"min {min(ratios):.2f}x  max {max(ratios):.2f}x{verdict}", file=sys.stderr)
    Path(args.out).write_text(json.dumps({"benchmarks": benchmarks}, indent=1))


if __name__ == "__main__":
    main()
