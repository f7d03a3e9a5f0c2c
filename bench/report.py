#!/usr/bin/env python3
"""Prints the benchmark table of bench/run from Google Benchmark JSON files: each program figure
beside its baseline of the same run, the ratio and its target, then the report queries' plans."""
import argparse
import json
import subprocess
from pathlib import Path

# (label, program benchmark, baseline benchmark, target, kind); kind "time": ratio of times,
# lower is better, target a maximum; "throughput": ratio of MB/s, target a minimum; "ms": the
# program's own time, target a maximum in milliseconds (the baseline only shown beside it).
ROWS = [
    # Whole processes, each writing its output to a file, paired run by run (bench/whole_process.py).
    ("export_backup vs sqlite3 -json, both to a file", "process_export_backup", "process_cli_export_json", 1.0,
     "time"),
    ("import_backup replace vs sqlite3 load at the limit", "process_import_backup_replace", "process_anchor_load",
     1.5, "time"),
    ("import_backup replace, this church vs 100k gifts", "process_import_backup_replace",
     "process_import_backup_replace_100k", 10.0, "time"),
    ("export_backup_encrypted vs export_backup", "export_backup_encrypted", "export_backup", 1.3, "time"),
    ("import_backup replace vs sqlite3 json_each insert", "import_backup_replace", "cli_import_replace", 1.0, "time"),
    ("import_backup merge (own export) vs sqlite3", "import_backup_merge", "cli_import_merge", None, "time"),
    ("import's reader vs nlohmann::json::parse", "check_backup_document", "nlohmann_parse", 2.0, "throughput"),
    ("import_backup request read vs import's reader", "read_import_request", "check_backup_document", 1.5, "time"),
    # bridge-host reading the request whole, against one pass of the reader over the document.
    ("request read (process) vs one reader pass", "process_read_import_request", "reader_pass", 1.5, "time"),
    ("import's reader vs simdjson dom parse", "check_backup_document", "simdjson_parse", None, "throughput"),
    ("unlock_session vs bare Argon2id", "unlock_session", "argon2id_bare", 1.1, "time"),
    ("export_backup_encrypted vs bare Argon2id", "export_backup_encrypted", "argon2id_bare", None, "time"),
    ("import_online_backup (100k gifts) vs sqlite3", "import_online_backup", "cli_import_online", 1.0, "time"),
    ("preview_online_import (100k gifts)", "preview_online_import", None, None, "time"),
    ("list_members vs sqlite3", "list_members", "cli_list_members", 300, "ms"),
    ("list_members, first call of a process", "list_members_first_call", None, 300, "ms"),
    ("pledge_balances vs sqlite3", "pledge_balances", "cli_pledge_balances", None, "time"),
    ("financial_summary (one year) vs sqlite3", "financial_summary", "cli_financial_summary", 300, "ms"),
    ("list_contributions (limit 100) vs sqlite3", "list_contributions", "cli_list_contributions", None, "time"),
    ("list_contribution_audit (limit 30) vs sqlite3", "list_contribution_audit", "cli_list_contribution_audit",
     50, "ms"),
    ("member_statement (one member, one year)", "member_statement", None, None, "time"),
    ("cold start to drawn page vs bare WebKitGTK window", "cold_start_program", "cold_start_anchor", 1.2, "time"),
]

TO_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def load(files):
    figures = {}
    for f in files:
        for b in json.loads(Path(f).read_text()).get("benchmarks", []):
            # The median of repeated runs where there are repetitions, else the single run.
            if b.get("error_occurred") or (b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median"):
                continue
            name = b["name"].split("/")[0].removeprefix("BM_").removesuffix("_median")
            figures[name] = {"ms": b["real_time"] * TO_MS[b.get("time_unit", "ns")],
                             "mbs": b.get("bytes_per_second", 0) / 1e6}
    return figures


def fmt(fig, kind):
    if fig is None:
        return "-"
    return f"{fig['mbs']:.0f} MB/s" if kind == "throughput" else f"{fig['ms']:.2f} ms"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--plans-from", required=True, help="query_bench executable")
    ap.add_argument("files", nargs="+")
    args = ap.parse_args()
    figures = load(args.files)

    header = f"{'measure':52} {'program':>14} {'baseline':>14} {'ratio':>7} {'target':>8}  met"
    print(header)
    print("-" * len(header))
    for label, prog, base, target, kind in ROWS:
        p, b = figures.get(prog), figures.get(base) if base else None
        ratio = ""
        met = ""
        if p and b:
            r = p["mbs"] / b["mbs"] if kind == "throughput" else p["ms"] / b["ms"]
            ratio = f"{r:.2f}x"
            if target is not None and kind != "ms":
                met = "yes" if (r >= target if kind == "throughput" else r <= target) else "NO"
        if p and target is not None and kind == "ms":
            met = "yes" if p["ms"] <= target else "NO"
        tgt = "" if target is None else {"throughput": f">={target}x", "ms": f"<={target}ms"}.get(kind, f"<={target}x")
        print(f"{label:52} {fmt(p, kind):>14} {fmt(b, kind):>14} {ratio:>7} {tgt:>8}  {met}")

    known = {r[1] for r in ROWS} | {r[2] for r in ROWS if r[2]}
    others = sorted(set(figures) - known)
    if others:
        print("\nother benchmarks:")
        for name in others:
            f = figures[name]
            extra = f"  {f['mbs']:.0f} MB/s" if f["mbs"] else ""
            print(f"  {name:50} {f['ms']:.3f} ms{extra}")

    print("\nquery plans (EXPLAIN QUERY PLAN through the program's connection, generated data):")
    plans = subprocess.run([args.plans_from, "--plans"], capture_output=True, text=True)
    print(plans.stdout.rstrip() or plans.stderr.rstrip())


if __name__ == "__main__":
    main()
