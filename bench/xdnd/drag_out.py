#!/usr/bin/env python3
"""A table dragged out of the program into thunar, against cp.

Starts an Xvfb, thunar on a folder (its own session bus and home) and the
program on a database with one table of SIZE MiB (default 256), then, ROUNDS
times (default 3) in turn:
  - drags the table with xdotool from 'Drag' onto thunar's folder and
    times the drop (the release) to the file complete (all its bytes there
    and the program's drop over);
  - from the release on (during the drag keys are the drag's) presses Home on 'Drag' over the automation channel every
    5 ms: the channel waits for the main thread to activate the window
    first, a message the main thread answers; each round trip is kept;
  - copies the same rows with cp into the same folder's file system.
Prints each round, then the medians, their ratio and the round trips' p99.

    bench/xdnd/drag_out.py BUILD_DIR [SIZE_MIB] [ROUNDS]
"""
import ctypes
import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

build = os.path.abspath(sys.argv[1])
size_mib = int(sys.argv[2]) if len(sys.argv) > 2 else 256
rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
program = os.path.join(build, "src", "vesprina")

work = tempfile.mkdtemp(prefix="xdnd-bench.")
folder = os.path.join(work, "Folder")
start = os.path.join(work, "start")
copies = os.path.join(work, "copies")
home = os.path.join(work, "home")
run = os.path.join(work, "run")
for d in (folder, start, copies, home, run):
    os.makedirs(d)
os.chmod(run, 0o700)
children = []
signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped"))  # and clean up


def wait_for(done, bound=120.0, what="it"):
    end = time.monotonic() + bound
    while time.monotonic() < end:
        if done():
            return
        time.sleep(0.001)
    raise SystemExit("gave up waiting for " + what)


try:
    # The rows, and the database that holds them as table Big.
    rows = os.path.join(work, "rows.txt")
    line = b"%08d the quick brown fox jumps over the lazy dog 0123456789\n"
    with open(rows, "wb") as f:
        n = 0
        while f.tell() < size_mib << 20:
            f.write(b"".join(line % (n + i) for i in range(10000)))
            n += 10000
    with open(os.path.join(start, "dbase_1.db"), "wb") as db, open(rows, "rb") as r:
        db.write(b"TABLEKEY=>Big\n")
        shutil.copyfileobj(r, db, 1 << 20)
        db.write(b"TABLEKEY=>end_of_database\n")
    expected = os.path.getsize(rows)

    # The X server.
    rfd, wfd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=[wfd], stderr=subprocess.DEVNULL)
    children.append(xvfb)
    os.close(wfd)
    number = b""
    while not number.endswith(b"\n"):
        number += os.read(rfd, 16)
    env = dict(os.environ, DISPLAY=":" + number.decode().strip())

    # thunar, at the top of the screen.
    tenv = dict(env, HOME=home, XDG_CONFIG_HOME=home + "/.config", XDG_DATA_HOME=home + "/.local/share",
                XDG_CACHE_HOME=home + "/.cache", XDG_RUNTIME_DIR=run, NO_AT_BRIDGE="1")
    thunar = subprocess.Popen(["dbus-run-session", "--", "thunar", folder], env=tenv,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    children.append(thunar)

    def xdotool(*args):
        return subprocess.run(["xdotool", *map(str, args)], env=env, capture_output=True, text=True).stdout

    # The release is sent through XTest from here, so that the time starts at the release itself and not at
    # the start of an xdotool process (tens of milliseconds, most of it before its event goes out).
    xlib = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    display = xlib.XOpenDisplay(env["DISPLAY"].encode())
    if not display:
        raise SystemExit("cannot open the display for XTest")

    def release(button):
        xtst.XTestFakeButtonEvent(display, button, 0, 0)
        xlib.XFlush(display)

    win = []
    wait_for(lambda: win.extend(xdotool("search", "--onlyvisible", "--name", "^Folder - Thunar$").split()) or win,
             what="thunar's window")
    xdotool("windowsize", win[0], 1024, 340)
    xdotool("windowmove", win[0], 0, 0)

    # The program.
    sock_path = os.path.join(work, "channel")
    prog = subprocess.Popen([program], cwd=start, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            env=dict(env, PM_DISPLAY="x11", PM_AUTOMATION=sock_path, XDG_RUNTIME_DIR=run))
    children.append(prog)
    wait_for(lambda: os.path.exists(sock_path), what="the channel")

    class Channel:
        def __init__(self):
            self.s = socket.socket(socket.AF_UNIX)
            self.s.connect(sock_path)
            self.f = self.s.makefile("rwb")

        def call(self, request):
            self.f.write(json.dumps(request).encode() + b"\n")
            self.f.flush()
            return json.loads(self.f.readline())

    ch = Channel()
    ch.call({"cmd": "idle", "timeout_ms": 120000})
    rec = ch.call({"cmd": "records", "window": "'Drag' Container"})["records"][0]
    rx, ry = int(rec["x"] + rec["cx"] / 2), int(rec["y"] + rec["cy"] / 2)

    def cursor(pred):
        wait_for(lambda: pred(ch.call({"cmd": "cursor"})), what="the pointer")

    def drop_over():
        s = ch.call({"cmd": "stats"})
        return s["draginfos"] == 0 and s["strhandles"] == 0 and s["dragtransfers"] == 0

    target = os.path.join(folder, "Big.txt")
    drags, starts, cps, trips = [], [], [], []
    for r in range(rounds):
        # The drag.
        xdotool("mousemove", rx, ry)
        xdotool("mousedown", 3)
        xdotool("mousemove", rx + 8, ry + 4)
        cursor(lambda c: c.get("dragging"))
        for i in range(1, 5):
            xdotool("mousemove", rx + 8 + (700 - rx - 8) * i // 4, ry + 4 + (250 - ry - 4) * i // 4)
        cursor(lambda c: c.get("shape") == "drag")
        stop = threading.Event()
        these = []

        def probe():
            pc = ch  # the channel serves one connection at a time
            while not stop.is_set():
                t = time.perf_counter()
                pc.call({"cmd": "key", "window": "'Drag' Container", "key": "Home"})
                these.append((time.perf_counter() - t) * 1000)
                stop.wait(0.005)

        prober = threading.Thread(target=probe)
        t0 = time.perf_counter()
        release(3)
        # Keys wait until the drag is over: during it they are the drag's.
        cursor(lambda c: not c.get("dragging"))
        prober.start()
        wait_for(lambda: os.path.exists(target), bound=600, what="the file's start")
        tf = time.perf_counter()
        wait_for(lambda: os.path.getsize(target) == expected, bound=600, what="the file")
        t1 = time.perf_counter()
        stop.set()
        prober.join()
        wait_for(drop_over, what="the end of the drop")
        drags.append((t1 - t0) * 1000)
        starts.append((tf - t0) * 1000)
        trips.extend(these)
        same = subprocess.run(["cmp", "-s", rows, target]).returncode == 0
        os.remove(target)
        # cp of the same rows, onto the same file system.
        t0 = time.perf_counter()
        subprocess.run(["cp", rows, os.path.join(copies, "Big.txt")], check=True)
        t1 = time.perf_counter()
        cps.append((t1 - t0) * 1000)
        os.remove(os.path.join(copies, "Big.txt"))
        print("round %d: drag %.0f ms (%s; the file begun after %.0f ms), cp %.0f ms, ratio %.2f, "
              "%d round trips, max %.1f ms"
              % (r + 1, drags[-1], "same bytes" if same else "BYTES DIFFER", starts[-1], cps[-1],
                 drags[-1] / cps[-1], len(these), max(these) if these else 0))
    trips.sort()
    p99 = trips[min(len(trips) - 1, int(len(trips) * 0.99))] if trips else float("nan")
    md, mc = statistics.median(drags), statistics.median(cps)
    print("%d MiB: drag median %.0f ms (the file begun after %.0f ms), cp median %.0f ms, ratio %.2f; "
          "main thread round trip median %.1f ms, p99 %.1f ms (%d)"
          % (size_mib, md, statistics.median(starts), mc, md / mc, statistics.median(trips), p99, len(trips)))
finally:
    for c in reversed(children):
        c.terminate()
        try:
            c.wait(10)
        except subprocess.TimeoutExpired:
            c.kill()
    shutil.rmtree(work, ignore_errors=True)
