#!/usr/bin/env python3
"""The sequence diagrams of scripts/trace2svg, drawn from traces of the real
program: run on the headless display with PM_TRACE set, driven through its
automation channel as a person would (a drag refused, one cancelled with
Escape, a drop of one table, a drop of three of which one fails to render).
What is checked is read from the SVG's own elements: the lifelines, the
arrows in order with their labels, the failed item marked.

Environment: VESPRINA, the program; TRACE2SVG, the tool.
"""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

K_WAIT = 30  # seconds: every wait of these tests is bounded by this (as testbounds::kWait)
SVG = "{http://www.w3.org/2000/svg}"
PROGRAM = os.environ.get("VESPRINA")
TOOL = os.environ.get("TRACE2SVG")

DRAG, DROP = "'Drag' Container", "'Drop' Container"
FILES = {
    "dbase_1.db": "TABLEKEY=>Customers\nSmith 1200\nJones 3400\nTABLEKEY=>Orders\n17 Smith\nTABLEKEY=>end_of_database\n",
    "dbase_2.db": "TABLEKEY=>Long\nrow\nTABLEKEY=>end_of_database\n",
}
ARROW_BLUE, FAILED_RED = "#1f4fbf", "#d0202a"


class Program:
    """The real program in a directory of its own, with its channel."""

    def __init__(self, files):
        self.dir = tempfile.mkdtemp(prefix="vesprina-trace")
        for name, text in files.items():
            with open(os.path.join(self.dir, name), "w") as f:
                f.write(text)
        self.trace = os.path.join(self.dir, ".trace")
        env = {k: v for k, v in os.environ.items() if not k.startswith("PM_")}
        env.update(PM_DISPLAY="headless", PM_SCREEN="1024x768", PM_AUTOMATION=os.path.join(self.dir, ".automation"),
                   PM_TRACE=self.trace)
        self.stderr = open(os.path.join(self.dir, ".stderr"), "w+")
        self.proc = subprocess.Popen([PROGRAM], cwd=self.dir, env=env, stdout=subprocess.DEVNULL, stderr=self.stderr)
        self.conn = None
        self.pending = b""
        deadline = time.monotonic() + K_WAIT
        while time.monotonic() < deadline:
            c = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                c.connect(env["PM_AUTOMATION"])
                self.conn = c
                break
            except OSError:
                c.close()
            try:
                self.proc.wait(timeout=0.02)  # the program ended
                break
            except subprocess.TimeoutExpired:
                pass
        if not self.conn:
            raise AssertionError("no automation channel: " + self.stderr_text())
        self.conn.settimeout(K_WAIT)

    def stderr_text(self):
        self.stderr.seek(0)
        return self.stderr.read()

    def ok(self, request):
        self.conn.sendall(json.dumps(request).encode() + b"\n")
        while b"\n" not in self.pending:
            chunk = self.conn.recv(65536)
            if not chunk:
                raise AssertionError(f"the channel closed on {request}: {self.stderr_text()}")
            self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        reply = json.loads(line)
        if reply.get("ok") is not True:
            raise AssertionError(f"{request} failed: {reply}")
        return reply

    def idle(self):
        self.ok({"cmd": "idle", "timeout_ms": K_WAIT * 1000})

    def click(self, record, mods=None):
        request = {"cmd": "click", "window": DRAG, "record": record}
        if mods:
            request["mods"] = mods
        self.ok(request)
        self.idle()

    def drag(self, record, to, **extra):
        self.ok({"cmd": "drag", "window": DRAG, "record": record, "to": to, **extra})
        self.idle()

    def stop(self):
        """Ends the program as a signal from the user would; its exit code."""
        self.conn.close()
        self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(timeout=K_WAIT)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            return None

    def remove(self):
        self.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)


def run_tool(trace, outdir):
    return subprocess.run([sys.executable, TOOL, "-o", outdir, trace], capture_output=True, text=True,
                          timeout=K_WAIT)


class Diagram:
    """What a drop's SVG shows, read from its elements."""

    def __init__(self, path):
        self.root = ET.parse(path).getroot()
        self.lanes = {}
        for g in self.root.iter(SVG + "g"):
            if "lifeline" in g.get("class", "").split():
                self.lanes[g.get("id")] = (g.get("data-thread"), g.get("data-window"))
        self.steps = []
        for g in self.root.iter(SVG + "g"):
            classes = g.get("class", "").split()
            if "step" not in classes:
                continue
            arrow = g.find(SVG + "line[@class='arrow']")
            if arrow is None:
                arrow = g.find(SVG + "path[@class='arrow']")
            self.steps.append({
                "kind": g.get("data-kind"),
                "msg": g.get("data-msg"),
                "from": self.lanes.get(g.get("data-from"), (None, None))[1],
                "to": self.lanes.get(g.get("data-to"), (None, None))[1],
                "label": "".join(g.find(SVG + "text[@class='label']").itertext()),
                "item": g.get("data-item"),
                "failed": "failed" in classes,
                "colour": arrow.get("stroke") if arrow is not None else None,
                "dashed": arrow is not None and arrow.get("stroke-dasharray") is not None,
                "marker": "marker" in classes,
            })

    def lifelines(self):
        return sorted(set(self.lanes.values()))

    def find(self, kind, msg, frm=None, to=None, text="", start=0):
        for i in range(start, len(self.steps)):
            s = self.steps[i]
            if (s["kind"] == kind and s["msg"] == msg and (frm is None or s["from"] == frm)
                    and (to is None or s["to"] == to) and text in s["label"]):
                return i
        return -1


class RecordedRun(unittest.TestCase):
    """Tests of the trace of one run of the program on FILES, kept in a
    folder of the class's own (cls.work) with what the tests make of it."""

    @classmethod
    def record(cls, act):
        """Starts the program, lets act(program) drive it once it is idle,
        ends it as the user would and keeps its trace; the trace's path."""
        cls.work = tempfile.mkdtemp(prefix="trace2svg")
        p = Program(FILES)
        try:
            p.idle()
            act(p)
            code = p.stop()
            assert code == 0, f"the program ended with {code}: {p.stderr_text()}"
            trace = os.path.join(cls.work, "run.trace")
            shutil.copy(p.trace, trace)
        finally:
            p.remove()
        return trace

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)


class TraceDiagrams(RecordedRun):
    """Four drags of one run of the program, one diagram each."""

    @classmethod
    def setUpClass(cls):
        def four_drags(p):
            p.drag("dbase_1:Orders", DRAG)                    # 1: over its own window, refused
            p.drag("dbase_1:Orders", DROP, escape=True)       # 2: cancelled with Escape
            p.drag("dbase_1:Customers", DROP)                 # 3: one table
            os.remove(os.path.join(p.dir, "dbase_2.db"))      # the third item of drop 4 cannot render
            p.click("dbase_1:Customers")
            p.click("dbase_1:Orders", ["ctrl"])
            p.click("dbase_2:Long", ["ctrl"])
            p.drag("dbase_2:Long", DROP)                      # 4: three tables, the last fails
            boxes = [b["text"] for b in p.ok({"cmd": "msgboxes"})["open"]]
            assert boxes == ["Could not open database file dbase_2.db: No such file or directory"], boxes
            p.ok({"cmd": "press", "button": "OK"})
            p.idle()
            texts = [r["text"] for r in p.ok({"cmd": "records", "window": DROP})["records"]]
            assert texts == ["dbase_1:Customers", "dbase_1:Customers", "dbase_1:Orders"], texts

        cls.trace = cls.record(four_drags)
        cls.out = os.path.join(cls.work, "drops")
        cls.result = run_tool(cls.trace, cls.out)

    def diagram(self, n):
        self.assertEqual(self.result.returncode, 0, self.result.stderr)
        return Diagram(os.path.join(self.out, f"drop-{n:03d}.svg"))

    def assertInOrder(self, d, expected):
        """Each expected arrow is found after the one before it."""
        at = 0
        for e in expected:
            i = d.find(*e, start=at)
            self.assertGreaterEqual(i, 0, f"no {e} after step {at}:\n" +
                                    "\n".join(f"{k}: {s}" for k, s in enumerate(d.steps)))
            at = i + 1

    def test_one_drawing_per_drag_and_a_line_for_each(self):
        names = sorted(os.listdir(self.out))
        self.assertEqual(names, [f"drop-{n:03d}.{ext}" for n in range(1, 5) for ext in ("html", "svg")])
        lines = self.result.stdout.splitlines()
        self.assertEqual(len(lines), 4, self.result.stdout)
        for line, (how, items) in zip(lines, [("refused", "dbase_1:Orders"), ("escape", "dbase_1:Orders"),
                                              ("drop", "dbase_1:Customers"),
                                              ("drop", "dbase_1:Customers, dbase_1:Orders, dbase_2:Long")]):
            self.assertIn(f": {how}, ", line)
            self.assertIn(f"items: {items}", line)

    def test_a_drop_of_one_table(self):
        d = self.diagram(3)
        main, target, source = "main thread", "target render thread", "source render thread"
        for lane in [(main, "source frame"), (main, "source container"), (main, "target container"),
                     (main, "target frame"), (target, "target object window"), (source, "source object window")]:
            self.assertIn(lane, d.lifelines())
        item, file = "dbase_1:Customers", "→ TEMP.0"
        self.assertInOrder(d, [
            ("send", "WM_CONTROL", "source container", "source frame", "CN_INITDRAG dbase_1:Customers"),
            ("drag", "-", None, None, "drag starts: 1 item"),
            ("send", "DM_DRAGOVER", "source frame", "target container", item),
            ("send", "WM_CONTROL", "target container", "target frame", "CN_DRAGOVER"),
            ("reply", "WM_CONTROL", "target frame", "target container", "DOR_DROP DO_COPY"),
            ("send", "DM_DROP", "source frame", "target container", item),
            ("send", "WM_CONTROL", "target container", "target frame", "CN_DROP"),
            ("post", "UM_DOTHEDROP", "target frame", "target object window"),
            ("send", "DM_RENDERPREPARE", "target object window", "source frame", f"{item} {file}"),
            ("reply", "DM_RENDERPREPARE", "source frame", "target object window", "TRUE"),
            ("send", "DM_RENDER", "target object window", "source object window", f"{item} {file}"),
            ("post", "UM_DOTHERENDERING", "source object window", "source object window", item),
            ("post", "DM_RENDERCOMPLETE", "source object window", "target object window",
             f"{item} {file} DMFL_RENDEROK"),
            ("send", "CM_INSERTRECORD", "target object window", "target container"),
            ("send", "DM_ENDCONVERSATION", "target object window", "source object window",
             f"{item} DMFL_TARGETSUCCESSFUL"),
            ("post", "WM_QUIT", "source object window", "source object window"),
            ("post", "WM_QUIT", "target object window", "target object window"),
        ])
        render = d.find("send", "DM_RENDER")
        self.assertGreater(d.find("reply", "DM_RENDER", "source object window", "target object window", "TRUE"), render)
        # The drop ends the drag on the thread that ran it.
        self.assertGreater(d.find("dragend", "-", text="dropped"), d.find("send", "DM_DROP"))
        # Sends solid, posts dashed, replies grey; nothing failed.
        for s in d.steps:
            if s["marker"]:
                continue
            self.assertFalse(s["failed"], s)
            self.assertEqual(s["dashed"], s["kind"] == "post", s)
            self.assertEqual(s["colour"], "#7a7a7a" if s["kind"] == "reply" else ARROW_BLUE, s)

    def test_a_drop_of_three_with_one_failing_render(self):
        d = self.diagram(4)
        self.assertInOrder(d, [("drag", "-", None, None, "drag starts: 3 items"),
                               ("send", "DM_DROP", "source frame", "target container", "3 items")])
        items = ["dbase_1:Customers", "dbase_1:Orders", "dbase_2:Long"]
        # Each item prepared and rendered in turn, into the next free name
        # (TEMP.0 is the first drop's).
        self.assertInOrder(d, [("send", msg, None, None, f"{item} → TEMP.{n}")
                               for n, item in enumerate(items, 1) for msg in ("DM_RENDERPREPARE", "DM_RENDER")])
        completes = [s for s in d.steps if s["msg"] == "DM_RENDERCOMPLETE"]
        self.assertEqual([(s["item"], s["label"].split()[-1]) for s in completes],
                         [(items[0], "DMFL_RENDEROK"), (items[1], "DMFL_RENDEROK"), (items[2], "DMFL_RENDERFAIL")])
        ends = [s for s in d.steps if s["msg"] == "DM_ENDCONVERSATION" and s["kind"] == "send"]
        self.assertEqual([(s["item"], s["label"].split()[-1]) for s in ends],
                         [(items[0], "DMFL_TARGETSUCCESSFUL"), (items[1], "DMFL_TARGETSUCCESSFUL"),
                          (items[2], "DMFL_TARGETFAIL")])
        # Every step of the failed item is marked and drawn red, no other is.
        for s in d.steps:
            self.assertEqual(s["failed"], s["item"] == items[2], s)
            if s["failed"]:
                self.assertEqual(s["colour"], FAILED_RED, s)
        self.assertGreaterEqual(len([s for s in d.steps if s["failed"]]), 5)
        legend = d.root.find(SVG + "text[@class='legend']")
        self.assertEqual(legend.text, "failed: dbase_2:Long")
        # Records only for the two that rendered.
        self.assertEqual(len([s for s in d.steps if s["msg"] == "CM_INSERTRECORD" and s["kind"] == "send"]), 2)

    def test_a_drag_without_a_drop(self):
        cases = [(1, "refused", "drop refused: no window admitted it", DRAG, "source container", "DOR_NEVERDROP"),
                 (2, "escape", "drag cancelled with Escape", DROP, "target container", "DOR_DROP")]
        for n, how, text, _, over, reply in cases:
            with self.subTest(how):
                d = self.diagram(n)
                # Only the main thread took part: no render thread, no drop.
                self.assertEqual({t for t, _ in d.lifelines()}, {"main thread"})
                self.assertEqual(d.find("send", "DM_DROP"), -1)
                self.assertEqual(d.find("post", "UM_DOTHEDROP"), -1)
                self.assertInOrder(d, [
                    ("drag", "-", None, None, "drag starts: 1 item"),
                    ("send", "DM_DRAGOVER", "source frame", over, "dbase_1:Orders"),
                    ("reply", "DM_DRAGOVER", over, "source frame", reply),
                    ("send", "DM_DRAGLEAVE", "source frame", over),
                    ("dragend", "-", None, None, text),
                ])
                end = [s for s in d.steps if s["kind"] == "dragend"]
                self.assertEqual(len(end), 1)


class OddNames(unittest.TestCase):
    """A table whose name holds blanks, quotes, a backslash and markup
    travels through the trace's quoting into the drawings as it is."""

    NAME = 'Q&A <b>"x"</b> \\ y'

    def test_a_name_with_markup_and_quotes(self):
        work = tempfile.mkdtemp(prefix="trace2svg")
        self.addCleanup(shutil.rmtree, work, True)
        p = Program({"dbase_1.db": f"TABLEKEY=>{self.NAME}\nrow\nTABLEKEY=>end_of_database\n"})
        try:
            p.idle()
            item = f"dbase_1:{self.NAME}"
            p.drag(item, DROP)
            self.assertEqual([r["text"] for r in p.ok({"cmd": "records", "window": DROP})["records"]], [item])
            self.assertEqual(p.stop(), 0, p.stderr_text())
            trace = os.path.join(work, "run.trace")
            shutil.copy(p.trace, trace)
        finally:
            p.remove()
        result = run_tool(trace, work)
        self.assertEqual(result.returncode, 0, result.stderr)
        d = Diagram(os.path.join(work, "drop-001.svg"))
        render = d.steps[d.find("send", "DM_RENDER")]
        self.assertEqual(render["item"], item)
        self.assertEqual(render["label"], f"DM_RENDER {item} → TEMP.0")
        with open(os.path.join(work, "drop-001.html"), encoding="utf-8") as f:
            page = f.read()
        self.assertNotIn("<b>", page)
        self.assertIn("Q&amp;A &lt;b&gt;&quot;x&quot;&lt;/b&gt;", page)


class BrokenTraces(RecordedRun):
    """A malformed or cut-off trace: an error naming the line, and every
    drop before it drawn all the same."""

    @classmethod
    def setUpClass(cls):
        def three_drops(p):
            for record in ("dbase_1:Customers", "dbase_1:Orders", "dbase_2:Long"):
                p.drag(record, DROP)

        with open(cls.record(three_drops), "rb") as f:
            cls.lines = f.read().splitlines(keepends=True)
        # Where the third drag begins (1-based line numbers).
        starts = [i + 1 for i, line in enumerate(cls.lines) if b" drag hwnd=" in line]
        assert len(starts) == 3, starts
        cls.third = starts[2]

    def broken(self, name, lines):
        path = os.path.join(self.work, name + ".trace")
        with open(path, "wb") as f:
            f.write(b"".join(lines))
        out = os.path.join(self.work, name)
        return path, out, run_tool(path, out)

    def assertFirstTwoDrawn(self, out):
        self.assertEqual(sorted(os.listdir(out)), ["drop-001.html", "drop-001.svg", "drop-002.html", "drop-002.svg"])
        for n, item in ((1, "dbase_1:Customers"), (2, "dbase_1:Orders")):
            d = Diagram(os.path.join(out, f"drop-{n:03d}.svg"))
            self.assertGreaterEqual(d.find("send", "DM_RENDER", text=item), 0)
            self.assertGreaterEqual(d.find("post", "WM_QUIT", "target object window"), 0)

    def test_a_malformed_line(self):
        good = self.lines[self.third + 1]
        cases = [
            ("garbage", b"this is not a record\n", "does not begin with a time"),
            ("no field", re.sub(rb" returned=\S+", b"", good), "the field 'returned' is missing"),
            ("bad number", good.replace(b" mp1=0x", b" mp1=0xzz", 1), "the field 'mp1' is not a number"),
            ("unknown kind", re.sub(rb"^(\S+ tid=\d+) \w+", rb"\1 sent", good), "unknown kind 'sent'"),
            ("open quote", good.rstrip(b"\n") + b' file="TEMP.0\n', "cannot read a name=value"),
        ]
        bad = self.third + 2  # the line it replaces
        for name, line, what in cases:
            with self.subTest(name):
                lines = self.lines[:bad - 1] + [line] + self.lines[bad:]
                path, out, result = self.broken(name.replace(" ", "-"), lines)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(f"trace2svg: {path}:{bad}: malformed record: ", result.stderr)
                self.assertIn(what, result.stderr)
                self.assertIn(f"drop 3 (from line {self.third}) is not drawn", result.stderr)
                self.assertFirstTwoDrawn(out)

    def test_a_cut_off_trace(self):
        cut = self.third + 5
        line = self.lines[cut - 1]
        path, out, result = self.broken("cut", self.lines[:cut - 1] + [line[:len(line) // 2]])
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(f"trace2svg: {path}:{cut}: the trace is cut off here", result.stderr)
        self.assertFirstTwoDrawn(out)

    def test_a_trace_that_ends_with_a_drop_unfinished(self):
        # Cut at a line's end inside the third drop's conversation: drawn as
        # far as it goes, and said to be unfinished.
        render = next(i for i in range(self.third, len(self.lines)) if b" msg=DM_RENDER " in self.lines[i] or b" msg=0x0329 " in self.lines[i])
        path, out, result = self.broken("short", self.lines[:render + 1])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("drop 3 (", result.stdout)
        self.assertIn(": unfinished, ", result.stdout.splitlines()[-1])
        d = Diagram(os.path.join(out, "drop-003.svg"))
        self.assertGreaterEqual(d.find("send", "DM_RENDER", text="dbase_2:Long"), 0)


if __name__ == "__main__":
    if not PROGRAM or not TOOL:
        sys.exit("VESPRINA and TRACE2SVG must name the program and the tool")
    unittest.main(verbosity=2)
