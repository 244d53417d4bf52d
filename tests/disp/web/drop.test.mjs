// A table dragged with the browser's own mouse from the 'Drag' window onto
// the 'Drop' window of the real program: the pointer shapes on the page
// along the way, the record and the rendered file that come of the drop,
// the refusal over the window the drag started in, and the file gone once
// the program has ended.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { start, ok, waitFor, browser, openPage, differingPixels, withTimeout, kWait, kTestTimeout } from "./harness.mjs";

const kDrag = "'Drag' Container", kDrop = "'Drop' Container";
const kCustomers = "Smith 1200\nJones 3400\n";
const kFiles = {
  "dbase_1.db": `TABLEKEY=>Customers\n${kCustomers}TABLEKEY=>Orders\n17 Smith\nTABLEKEY=>end_of_database\n`,
};

let b;
before(async () => { b = await browser(); });
after(async () => { await withTimeout(b?.close(), "the browser to close"); });

const centre = (r) => ({ x: Math.round(r.x + r.cx / 2), y: Math.round(r.y + r.cy / 2) });
const texts = async (p, window) => (await ok(p, { cmd: "records", window })).records.map((r) => r.text);
const temps = (p) => readdirSync(p.dir).filter((f) => f.startsWith("TEMP.")).sort();

// The browser's mouse and keys, each call bounded and named, so that one
// the browser never completes fails saying which.
const pointer = (page) => ({
  move: (to, what, steps = 1) => withTimeout(page.mouse.move(to.x, to.y, { steps }), `the pointer's move ${what}`),
  down: (button) => withTimeout(page.mouse.down({ button }), `the ${button} button's press`),
  up: (button) => withTimeout(page.mouse.up({ button }), `the ${button} button's release`),
});
const press = (page, key) => withTimeout(page.keyboard.press(key), `the key ${key}`);

// The page, the canvas's CSS cursor, and what the program says its pointer
// is over: the pointer a user sees, awaited until it shows `shape` (the
// program reads the page's input on its own, so each step is awaited by
// what it shows, not by the channel's idle).
async function pointerShows(p, page, css, { dragging, over } = {}) {
  await page.waitForFunction((s) => document.getElementById("screen").style.cursor === s, css, { timeout: kWait });
  await waitFor(async () => {
    const c = await ok(p, { cmd: "cursor" });
    return c.dragging === dragging && (over === undefined || c.over === over);
  }, `the program's pointer to be ${dragging ? "dragging over " + over : "no longer dragging"}`);
}

// With either button that drags (the right one, and the left one): over
// its own window the drag is refused (no-drop), over 'Drop' admitted
// (grabbing); the release there puts the table's record into 'Drop' and
// its rows byte for byte into TEMP.0. A second drag released over 'Drag'
// itself drops nothing. Both frames then close with F3 and the program
// removes TEMP.0 as it ends.
for (const button of ["right", "left"]) {
  test(`a ${button}-button drag from 'Drag' drops a table on 'Drop' and is refused over 'Drag'`, { timeout: kTestTimeout }, async () => {
    const p = await start({ files: kFiles });
    try {
      const page = await openPage(b, p);
      const threads = (await ok(p, { cmd: "stats" })).threads;
      const customers = (await ok(p, { cmd: "records", window: kDrag })).records
        .find((r) => r.text === "dbase_1:Customers");
      assert.ok(customers, "no record dbase_1:Customers in 'Drag'");
      const from = centre(customers);
      const windows = (await ok(p, { cmd: "windows" })).windows;
      const ofWindow = (title) => {
        const w = windows.find((x) => x.title === title);
        assert.ok(w, `no window ${title} in ${JSON.stringify(windows)}`);
        return centre(w);
      };
      const onDrop = ofWindow(kDrop), onDrag = ofWindow(kDrag);
      assert.deepEqual(await texts(p, kDrop), []);
      await pointerShows(p, page, "default", { dragging: false });

      // The drag: refused over its own window, admitted over 'Drop'.
      const mouse = pointer(page);
      await mouse.move(from, "onto the record");
      await mouse.down(button);
      await mouse.move({ x: from.x + 30, y: from.y }, "along 'Drag'", 5);
      await pointerShows(p, page, "no-drop", { dragging: true, over: kDrag });
      await mouse.move(onDrop, "onto 'Drop'", 10);
      await pointerShows(p, page, "grabbing", { dragging: true, over: kDrop });
      await mouse.up(button);
      await pointerShows(p, page, "default", { dragging: false });

      // The record in 'Drop', on the page as on the program's screen, and
      // the table's rows in TEMP.0.
      await waitFor(async () => (await texts(p, kDrop)).length > 0, "a record in 'Drop'");
      await ok(p, { cmd: "idle", timeout_ms: kWait });
      assert.deepEqual(await texts(p, kDrop), ["dbase_1:Customers"]);
      assert.deepEqual(temps(p), ["TEMP.0"]);
      assert.equal(readFileSync(join(p.dir, "TEMP.0"), "latin1"), kCustomers);
      const shot = join(p.dir, "dropped.png");
      await waitFor(async () => {
        await ok(p, { cmd: "screenshot", path: shot });
        return (await differingPixels(page, shot)) === 0;
      }, "the page to show the dropped record");

      // A drag released back over 'Drag' (after passing 'Drop') is refused:
      // nothing new in either window nor on disk. It starts at another
      // point of the record, so that its press is never taken for the
      // second press of a double-click.
      const again = { x: Math.round(customers.x + customers.cx / 4), y: from.y };
      assert.ok(from.x - again.x > 4, `a record of ${customers.cx} pixels is too narrow`);
      await mouse.move(again, "onto the record again");
      await mouse.down(button);
      await mouse.move(onDrop, "onto 'Drop' again", 10);
      await pointerShows(p, page, "grabbing", { dragging: true, over: kDrop });
      await mouse.move(onDrag, "back onto 'Drag'", 10);
      await pointerShows(p, page, "no-drop", { dragging: true, over: kDrag });
      await mouse.up(button);
      await pointerShows(p, page, "default", { dragging: false });
      await ok(p, { cmd: "idle", timeout_ms: kWait });
      assert.deepEqual(await texts(p, kDrop), ["dbase_1:Customers"]);
      assert.deepEqual(await texts(p, kDrag), ["dbase_1:Customers", "dbase_1:Orders"]);
      assert.deepEqual(temps(p), ["TEMP.0"]);
      assert.equal(readFileSync(join(p.dir, "TEMP.0"), "latin1"), kCustomers);

      // Once both conversations are over, F3 closes the frames one by one;
      // the program ends with 0 and leaves no TEMP file behind. The second
      // F3 comes as soon as the first frame has gone, which may be before
      // the program has activated the other one: it still reaches it.
      await waitFor(async () => {
        const s = await ok(p, { cmd: "stats" });
        return s.draginfos === 0 && s.dragtransfers === 0 && s.strhandles === 0 && s.threads === threads;
      }, "nothing of the drags left in the program");
      assert.deepEqual((await ok(p, { cmd: "msgboxes" })).open, []);
      await press(page, "F3");
      await waitFor(async () => (await ok(p, { cmd: "windows" })).windows.length === 1, "one frame to close");
      await press(page, "F3");
      // Bounded, so that a program that does not end says so with its
      // output instead of running into the file's own timeout.
      await waitFor(() => p.exitCode !== null || p.child.signalCode !== null,
                    "the program to end once its last frame closed")
        .catch((e) => { throw new Error(`${e.message}; it said:\n${p.stderr}`); });
      const { code } = await p.exited;
      assert.equal(code, 0, p.stderr);
      assert.equal(existsSync(join(p.dir, "TEMP.0")), false, "TEMP.0 outlived the program");
      assert.deepEqual(temps(p), []);
    } finally {
      await p.stop();
    }
  });
}
