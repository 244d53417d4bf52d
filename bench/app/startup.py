#!/usr/bin/env python3
"""Start-up of the program to both frames painted, and its peak memory.

Each round starts every program given once, in turn (so that builds to
compare are alternated on a busy machine), on the headless display in a
fresh directory holding examples/dbase_*.db. Start-up runs from the start
of the process to the channel's idle answering (every thread waiting with
nothing pending: both frames painted, the tables listed); peak memory is
the process's VmHWM at that moment. Prints, per program, the median and
the range of each.

    bench/app/startup.py [--rounds N] PROGRAM [PROGRAM...]
"""
import argparse
import glob
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")


def start_once(program):
    work = tempfile.mkdtemp(prefix="vesprina-startup.")
    try:
        for db in glob.glob(os.path.join(EXAMPLES, "dbase_*.db")):
            shutil.copy(db, work)
        sock = os.path.join(work, "sock")
        env = dict(os.environ, PM_DISPLAY="headless", PM_AUTOMATION=sock)
        t0 = time.monotonic()
        proc = subprocess.Popen([program], cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            conn = None
            deadline = t0 + 30
            while conn is None:
                if time.monotonic() > deadline or proc.poll() is not None:
                    raise RuntimeError(f"{program}: the channel did not open")
                try:
                    conn = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                    conn.connect(sock)
                except OSError:
                    conn.close()
                    conn = None
                    time.sleep(0.0005)
            with conn:
                conn.sendall(b'{"cmd":"idle","timeout_ms":30000}\n')
                reply = b""
                while not reply.endswith(b"\n"):
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    reply += chunk
                t1 = time.monotonic()
                if not json.loads(reply).get("ok"):
                    raise RuntimeError(f"{program}: idle failed: {reply!r}")
                with open(f"/proc/{proc.pid}/status") as status:
                    peak_kb = next(int(line.split()[1]) for line in status if line.startswith("VmHWM"))
            return (t1 - t0) * 1000, peak_kb
        finally:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    runs = {p: [] for p in args.programs}
    for _ in range(args.rounds):
        for p in args.programs:
            runs[p].append(start_once(p))
    for p, r in runs.items():
        ms = [m for m, _ in r]
        kb = [k for _, k in r]
        print(json.dumps({
            "program": p, "rounds": len(r),
            "startup_ms_median": round(statistics.median(ms), 1),
            "startup_ms_range": [round(min(ms), 1), round(max(ms), 1)],
            "peak_kb_median": statistics.median(kb), "peak_kb_range": [min(kb), max(kb)],
        }))


if __name__ == "__main__":
    main()
