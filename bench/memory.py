#!/usr/bin/env python3
"""Peak resident memory of the import commands against the size of their input, each measured
in its own tools/bridge-host process (ru_maxrss of the child) less that of a bridge-host that
answers one trivial request. Prints one table row per command and file shape.

    bench/memory.py BUILD_DIR WORK_DIR
"""
import json
import os
import subprocess
import sys
from pathlib import Path

PIN = "246810"
WEB_TARGET = 3.0  # peak memory at most this many times the input, for the web-edition commands
PLAIN_TARGET = 3.0  # the plain import, against its document
EXPORT_TARGET = 2.0  # the plain export, against the document it answers with


def peak_kib(bridge_host, db_file, requests):
    """Peak RSS in KiB of one bridge-host answering `requests` (JSON lines): its VmHWM, read once
    every answer is in and before it ends (the child's ru_maxrss would also count the memory of
    this script, which it holds until its exec)."""
    proc = subprocess.Popen([bridge_host, str(db_file)], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    for line in requests:
        proc.stdin.write(line.encode() + b"\n")
    proc.stdin.flush()
    for _ in requests:
        if not proc.stdout.readline():
            raise RuntimeError("bridge-host ended early")
    status = Path(f"/proc/{proc.pid}/status").read_text()
    proc.stdin.close()
    proc.stdout.read()
    if proc.wait() != 0:
        raise RuntimeError("bridge-host failed")
    return int(next(line.split()[1] for line in status.splitlines() if line.startswith("VmHWM:")))


def request(command, **args):
    return json.dumps({"command": command, "args": args}, separators=(",", ":"))


def web_shapes(generator, work):
    """Web-edition files: a typical one and the shapes a hostile file could take."""
    typical = work / "online_typical.json"  # 100k gifts
    if not typical.exists():
        subprocess.run([generator, "--households", "20000", "--members", "50000", "--pledges", "10000",
                        "--gifts", "100000", "--online", str(typical)], check=True, stdout=subprocess.DEVNULL)
    head = '{"id":"org_mem","name":"Memory Church",'
    shapes = {
        "typical": typical.read_text(),
        "numbers under an ignored key": head + '"budgets":[' + ",".join(
            str((i * 7919) % 1000003) + (".25" if i % 4 == 0 else "") for i in range(1_500_000)) + "]}",
        "empty objects under an unknown key": head + '"settings":[' + ",".join(["{}"] * 3_000_000) + "]}",
        "one long string under an ignored key": head + '"songs":"' + "la " * 3_000_000 + '"}',
    }
    return shapes


def main():
    build, work = Path(sys.argv[1]), Path(sys.argv[2])
    work.mkdir(parents=True, exist_ok=True)
    bridge_host = str(build / "tools" / "bridge-host")
    generator = str(build / "tools" / "generate-church-data")

    base_db = work / "memory_base.sqlite"
    base_db.unlink(missing_ok=True)
    setup = [request("setup_church", name="Memory Church", admin_pin=PIN), request("unlock_session", admin_pin=PIN)]
    baseline = peak_kib(bridge_host, base_db, setup + [request("list_funds")])

    rows = []

    def measure(label, db_file, requests, input_bytes, target=None):
        peak = peak_kib(bridge_host, db_file, requests)
        ratio = max(peak - baseline, 0) * 1024 / input_bytes
        rows.append((label, input_bytes / 1e6, peak / 1024, ratio, target))

    for shape, text in web_shapes(generator, work).items():
        size = len(text.encode())
        db_file = work / "memory_web.sqlite"
        db_file.unlink(missing_ok=True)
        measure(f"preview_online_import, {shape}", db_file, [request("preview_online_import", backup_json=text)],
                size, WEB_TARGET)
        db_file.unlink(missing_ok=True)
        measure(f"import_online_backup, {shape}", db_file,
                setup + [request("import_online_backup", backup_json=text, replace=True)], size, WEB_TARGET)

    # Plain and encrypted backups of a church-scale database, exported through the bridge.
    source_db = work / "memory_source.sqlite"
    if not source_db.exists():
        subprocess.run([generator, "--households", "20000", "--members", "50000", "--pledges", "10000",
                        "--gifts", "100000", "--db", str(source_db)], check=True, stdout=subprocess.DEVNULL)
    out = subprocess.run([bridge_host, str(source_db)], capture_output=True, text=True, check=True,
                         input="\n".join([request("unlock_session", admin_pin=PIN), request("export_backup"),
                                          request("export_backup_encrypted", password="memory bench phrase")]) + "\n")
    answers = [json.loads(line) for line in out.stdout.splitlines()]
    plain, encrypted = answers[1].get("ok"), answers[2].get("ok")
    if isinstance(plain, str):
        measure("export_backup (against its document)", source_db, [request("export_backup")],
                len(plain.encode()), EXPORT_TARGET)
    for label, text, extra in (("import_backup (plain, replace)", plain, {}),
                               ("import_backup_encrypted (replace)", encrypted, {"password": "memory bench phrase"})):
        if not isinstance(text, str):
            rows.append((label + ": export failed", 0, 0, 0, None))
            continue
        db_file = work / "memory_backup.sqlite"
        db_file.unlink(missing_ok=True)
        command = "import_backup" if not extra else "import_backup_encrypted"
        target, target_row = PLAIN_TARGET, None
        if extra and isinstance(plain, str):
            # The plaintext and the ciphertext it must hold besides its own Base64 input, plus
            # what the plain import of that plaintext measured for itself.
            plain_bytes, plain_share = len(plain.encode()), rows[-1][3] * len(plain.encode())
            target_bytes = 2 * plain_bytes + len(text.encode()) + plain_share
            target = round(target_bytes / len(text.encode()), 2)
            target_row = (f"  target: 2×plain {2 * plain_bytes / 1e6:.0f} + Base64 {len(text.encode()) / 1e6:.0f}"
                          f" + plain share {plain_share / 1e6:.0f} MB",
                          len(text.encode()) / 1e6, (target_bytes / 1024 + baseline) / 1024, target, None)
        measure(label, db_file, setup + [request(command, backup_json=text, replace=True, **extra)], len(text.encode()),
                target)
        if target_row:
            rows.append(target_row)

    header = f"{'peak memory (bridge-host, less its idle peak)':58} {'input MB':>9} {'peak MB':>9} {'× input':>8} {'target':>7}  met"
    print()
    print(header)
    print("-" * len(header))
    for label, mb, peak, ratio, target in rows:
        met = "-" if target is None else ("yes" if ratio <= target else "NO")
        shown = "-" if target is None else f"≤{target:g}"
        print(f"{label:58} {mb:9.1f} {peak:9.0f} {ratio:8.2f} {shown:>7}  {met}")


if __name__ == "__main__":
    main()
