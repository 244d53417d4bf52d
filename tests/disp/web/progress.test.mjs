// Long work shows itself. While a large table renders, the tab's title
// (the title of the frame dropped on, as its title bar shows it) tells the
// items done of the items and the megabytes written so far, and the
// pointer over that frame is busy; both are gone once the drop has ended.
// A window whose thread does not take its input shows the busy pointer.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { existsSync, statSync } from "node:fs";
import { join } from "node:path";
import { start, ok, waitFor, browser, openPage, kWait, kTestTimeout } from "./harness.mjs";

const kDrag = "'Drag' Container", kDrop = "'Drop' Container";
// Large enough that its render takes a good part of a second; short rows,
// which take longest per byte. In memory where the machine has it, so that
// the table and its rendered copy take no disk.
const kRow = "row 0123456789 abcdefghij\n";
const kRows = 12_000_000;
if (existsSync("/dev/shm")) process.env.TMPDIR = "/dev/shm";

let b;
before(async () => { b = await browser(); });
after(async () => { await b?.close(); });

test("a long drop shows its progress in the tab's title until it ends", { timeout: kTestTimeout }, async () => {
  const table = Buffer.concat([Buffer.from("TABLEKEY=>Big\n"), Buffer.alloc(kRow.length * kRows, kRow),
                               Buffer.from("TABLEKEY=>end_of_database\n")]);
  const p = await start({ files: { "dbase_1.db": table } });
  try {
    const page = await openPage(b, p);
    assert.equal(await page.title(), `${kDrop} | ${kDrag}`);
    await page.evaluate(() => {
      window.titles = [];
      new MutationObserver(() => window.titles.push(document.title))
        .observe(document.querySelector("title"), { childList: true, characterData: true, subtree: true });
      const canvas = document.getElementById("screen");
      window.cursors = [];
      new MutationObserver(() => window.cursors.push(canvas.style.cursor))
        .observe(canvas, { attributes: true, attributeFilter: ["style"] });
    });
    await ok(p, { cmd: "drag", window: kDrag, record: "dbase_1:Big", to: kDrop });
    await waitFor(async () => (await ok(p, { cmd: "records", window: kDrop })).records.length === 1,
                  "the rendered table's record");
    await page.waitForFunction((t) => document.title === t, `${kDrop} | ${kDrag}`, { timeout: kWait });
    assert.equal(statSync(join(p.dir, "TEMP.0")).size, table.length - "TABLEKEY=>Big\nTABLEKEY=>end_of_database\n".length);

    const titles = await page.evaluate(() => window.titles);
    const progress = titles.map((t) => /^'Drop' Container — Rendering: (\d) of 1 done, ([\d.]+) MB written/.exec(t))
      .filter(Boolean);
    assert.ok(progress.length > 0, `no progress among ${JSON.stringify(titles)}`);
    assert.ok(progress.every((m) => m[1] === "0"), JSON.stringify(titles));
    // The bytes come as the render writes them.
    assert.ok(progress.some((m) => Number(m[2]) > 0), `no bytes written among ${JSON.stringify(titles)}`);
    assert.equal(titles.at(-1), `${kDrop} | ${kDrag}`);
    // The drag's pointer, busy over the frame while it renders, the arrow after.
    await page.waitForFunction(() => document.getElementById("screen").style.cursor === "default", null,
                               { timeout: kWait });
    const cursors = await page.evaluate(() => window.cursors);
    assert.ok(cursors.indexOf("wait") > cursors.indexOf("grabbing"), JSON.stringify(cursors));
  } finally {
    await p.stop();
  }
});

// Two tables at once: all their renders are asked for before the first
// ends; the count goes up as each ends, and the bytes are those the
// renders under way have written.
test("a drop of two tables counts them as they end", { timeout: kTestTimeout }, async () => {
  const rows = Buffer.alloc(kRow.length * (kRows / 2), kRow);
  const p = await start({ files: { "dbase_1.db": Buffer.concat([
    Buffer.from("TABLEKEY=>Big1\n"), rows, Buffer.from("TABLEKEY=>Big2\n"), rows,
    Buffer.from("TABLEKEY=>end_of_database\n")]) } });
  try {
    const page = await openPage(b, p);
    await page.evaluate(() => {
      window.titles = [];
      new MutationObserver(() => window.titles.push(document.title))
        .observe(document.querySelector("title"), { childList: true, characterData: true, subtree: true });
    });
    await ok(p, { cmd: "click", window: kDrag, record: "dbase_1:Big1" });
    await ok(p, { cmd: "click", window: kDrag, record: "dbase_1:Big2", mods: ["ctrl"] });
    await ok(p, { cmd: "drag", window: kDrag, record: "dbase_1:Big2", to: kDrop });
    await waitFor(async () => (await ok(p, { cmd: "records", window: kDrop })).records.length === 2,
                  "the two records");
    await page.waitForFunction((t) => document.title === t, `${kDrop} | ${kDrag}`, { timeout: kWait });
    const titles = await page.evaluate(() => window.titles);
    const done = titles.map((t) => /Rendering: (\d) of 2 done/.exec(t)).filter(Boolean).map((m) => Number(m[1]));
    assert.equal(done[0], 0, JSON.stringify(titles));
    assert.ok(done.includes(1), JSON.stringify(titles));
    assert.deepEqual(done, [...done].sort(), JSON.stringify(titles));
    assert.equal(titles.at(-1), `${kDrop} | ${kDrag}`);
  } finally {
    await p.stop();
  }
});

test("a window whose thread takes no input shows the busy pointer until it does", { timeout: kTestTimeout }, async () => {
  const probe = await start({ command: process.env.WEB_PROBE, files: {} });
  try {
    const page = await openPage(b, probe);
    const cursor = (css) => page.waitForFunction((c) => document.getElementById("screen").style.cursor === c, css,
                                                 { timeout: kWait });
    await page.mouse.click(200, 560);
    await page.keyboard.press("h");  // the probe's thread sleeps for three seconds
    await page.mouse.move(210, 570);
    await cursor("wait");
    await page.waitForFunction(() => document.title === "awake", null, { timeout: kWait });
    await cursor("default");
  } finally {
    await probe.stop();
  }
});
