// Rows copied in a viewer in the browser: selected with the browser's
// mouse and Shift, copied with Ctrl+C, and read back from the browser's
// own clipboard (granted to the page, as a user's browser asks for it).
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { start, ok, waitFor, browser, openPage, withTimeout, kWait, kTestTimeout } from "./harness.mjs";

const kDrag = "'Drag' Container", kDrop = "'Drop' Container";

let b;
before(async () => { b = await browser(); });
after(async () => { await withTimeout(b?.close(), "the browser to close"); });

test("rows copied in a viewer are on the browser's clipboard", { timeout: kTestTimeout }, async () => {
  const files = {
    "dbase_1.db": Buffer.from("TABLEKEY=>Rows\n17 Smith\n18 M\xC3\xBCller\n19 caf\xE9\n20 last\nTABLEKEY=>end_of_database\n",
                              "latin1"),
  };
  const p = await start({ files });
  try {
    const page = await openPage(b, p, p.url, { permissions: ["clipboard-read", "clipboard-write"] });
    await ok(p, { cmd: "drag", window: kDrag, record: "dbase_1:Rows", to: kDrop });
    await ok(p, { cmd: "idle", timeout_ms: kWait });
    await ok(p, { cmd: "click", window: kDrop, record: "dbase_1:Rows", count: 2 });
    await ok(p, { cmd: "idle", timeout_ms: kWait });
    const list = await ok(p, { cmd: "items", window: "dbase_1:Rows" });
    assert.equal(list.items.length, 4);
    const rowAt = (r) => [list.row_x + 30, list.row_y + r * list.row_height + list.row_height / 2];
    await withTimeout(page.mouse.click(...rowAt(1)), "a click on a row");
    await withTimeout(page.keyboard.down("Shift"), "Shift down");
    await withTimeout(page.mouse.click(...rowAt(2)), "a Shift+click on a row");
    await withTimeout(page.keyboard.up("Shift"), "Shift up");
    await waitFor(async () => JSON.stringify((await ok(p, { cmd: "items", window: "dbase_1:Rows" })).selection) ===
                              "[[1,2]]", "rows 1 and 2 to be selected");
    await withTimeout(page.keyboard.press("Control+c"), "Ctrl+C");
    const expected = "18 M\u00FCller\n19 caf\u00E9";
    const clipboard = () => withTimeout(page.evaluate(() => navigator.clipboard.readText()), "the clipboard");
    await waitFor(async () => (await clipboard()) === expected, "the rows on the browser's clipboard");
    // The program's own clipboard holds the bytes as the file has them.
    const held = await ok(p, { cmd: "clipboard" });
    assert.equal(held.text_hex, Buffer.from("18 M\xC3\xBCller\n19 caf\xE9", "latin1").toString("hex"));

    // Ctrl+A and Ctrl+Insert: all of it.
    await withTimeout(page.keyboard.press("Control+a"), "Ctrl+A");
    await withTimeout(page.keyboard.press("Control+Insert"), "Ctrl+Insert");
    await waitFor(async () => (await clipboard()) === "17 Smith\n" + expected + "\n20 last", "all rows on the clipboard");
  } finally {
    await p.stop();
  }
});
