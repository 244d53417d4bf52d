// A render thread's message box in the browser: the browser's mouse
// clicks each busy frame and presses F3 there (refused), which activates
// the frame but leaves the box above it, and a click of the browser's
// mouse on the box's OK answers it.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { start, ok, waitFor, browser, openPage, withTimeout, kWait } from "./harness.mjs";

const kDrag = "'Drag' Container", kDrop = "'Drop' Container";
const kText = "DoTheDrop DrgAllocDragtransfer RC(1234)";

let b;
before(async () => { b = await browser(); });
after(async () => { await withTimeout(b?.close(), "the browser to close"); });

const openBoxes = async (p) => (await ok(p, { cmd: "msgboxes" })).open.map((o) => o.text);
const topmostShown = async (p) => (await ok(p, { cmd: "windows" })).windows.find((w) => w.visible)?.title;

test("a render thread's box stays above the frames and takes the browser's click", async () => {
  const p = await start({ env: { PM_FAULTS: "DrgAllocDragtransfer:1:0x1234" } });
  try {
    const page = await openPage(b, p);
    await ok(p, { cmd: "drag", window: kDrag, record: "dbase_1:Customers", to: kDrop });
    await ok(p, { cmd: "idle", timeout_ms: kWait });
    assert.deepEqual(await openBoxes(p), [kText]);
    const windows = (await ok(p, { cmd: "windows" })).windows;
    for (const title of [kDrag, kDrop]) {
      const w = windows.find((x) => x.title === title);
      assert.ok(w, `no window ${title}`);
      // Low in the frame, beside the box.
      await withTimeout(page.mouse.click(w.x + 40, w.y + w.cy - 40), `a click on ${title}`);
      await waitFor(async () => (await ok(p, { cmd: "windows" })).windows.find((x) => x.title === title)?.active,
                    `${title} to be active`);
      await withTimeout(page.keyboard.press("F3"), "the key F3");
      await ok(p, { cmd: "idle", timeout_ms: kWait });
      assert.equal(await topmostShown(p), "Pellucor", `${title} went over the box`);
    }
    const box = windows.find((x) => x.title === "Pellucor");
    assert.ok(box, "no box among the windows");
    // OK is the middle of the box's lowest part.
    await withTimeout(page.mouse.click(box.x + box.cx / 2, box.y + box.cy - 24), "a click on OK");
    await waitFor(async () => (await openBoxes(p)).length === 0, "the box to close");
    await ok(p, { cmd: "idle", timeout_ms: kWait });
    assert.deepEqual((await ok(p, { cmd: "records", window: kDrop })).records, []);
  } finally {
    await p.stop();
  }
});
