// The drawings of scripts/trace2svg in Debian's chromium: a trace recorded
// from the real program (a drop of two tables, driven through the channel)
// drawn, and the SVG and the HTML page opened from the file system without
// a console error; a screenshot shows the arrow colour where the arrows
// are, and white where nothing is drawn; on the page, the row under the
// pointer highlights its arrow and the choice of an item hides the steps
// of the other.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { start, ok, browser, kWait, kTestTimeout } from "./harness.mjs";

const kDrag = "'Drag' Container", kDrop = "'Drop' Container";
const kTool = fileURLToPath(new URL("../../../scripts/trace2svg", import.meta.url));
const kArrow = [0x1f, 0x4f, 0xbf];  // a send's and a post's colour

let b, work, drawn;
before(async () => {
  b = await browser();
  work = mkdtempSync(join(tmpdir(), "trace2svg"));
  const trace = join(work, "run.trace");
  const p = await start({ display: "headless", env: { PM_TRACE: trace } });
  try {
    await ok(p, { cmd: "click", window: kDrag, record: "dbase_1:Customers" });
    await ok(p, { cmd: "click", window: kDrag, record: "dbase_1:Orders", mods: ["ctrl"] });
    await ok(p, { cmd: "drag", window: kDrag, record: "dbase_1:Orders", to: kDrop });
    await ok(p, { cmd: "idle", timeout_ms: kWait });
    const texts = (await ok(p, { cmd: "records", window: kDrop })).records.map((r) => r.text);
    assert.deepEqual(texts, ["dbase_1:Customers", "dbase_1:Orders"]);
  } finally {
    await p.stop();
  }
  const out = join(work, "drops");
  const r = spawnSync("python3", [kTool, "-o", out, trace], { encoding: "utf8", timeout: kWait });
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(readdirSync(out).sort(), ["drop-001.html", "drop-001.svg"]);
  drawn = { svg: join(out, "drop-001.svg"), html: join(out, "drop-001.html") };
});
after(async () => {
  await b?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// Opens a file in a new tab; collects what the page reports as errors.
async function open(path) {
  const page = await b.newPage({ viewport: { width: 2400, height: 1400 } });
  const errors = [];
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("requestfailed", (r) => errors.push("failed to load " + r.url()));
  await page.goto(pathToFileURL(path).href, { timeout: kWait });
  return { page, errors };
}

// Makes the viewport as large as the whole drawing, so that one screenshot
// of the viewport holds all of it (a full-page screenshot of an SVG document
// never finishes with the playwright-core that runs on Debian 12's node).
async function fitViewportToDocument(page) {
  const size = await page.evaluate(() => {
    const e = document.documentElement, r = e.getBoundingClientRect();
    return { width: Math.ceil(Math.max(r.width, e.scrollWidth)), height: Math.ceil(Math.max(r.height, e.scrollHeight)) };
  });
  const now = page.viewportSize();
  await page.setViewportSize({ width: Math.max(now.width, size.width), height: Math.max(now.height, size.height) });
}

// Points on the arrows of sends and posts (a quarter along each, away from
// its label and the lifelines), and one below the last step, where nothing
// is drawn; in page coordinates.
async function arrowPoints(page) {
  return page.evaluate(() => {
    const points = [];
    for (const line of document.querySelectorAll("g.step.send > line.arrow, g.step.post > line.arrow")) {
      const r = line.getBoundingClientRect();
      if (r.width < 40) continue;
      points.push({ x: Math.round(r.left + r.width / 4 + window.scrollX), y: r.top + window.scrollY,
                    step: line.parentNode.dataset.step });
    }
    const svg = document.querySelector("svg.drop-diagram").getBoundingClientRect();
    const blank = { x: Math.round(svg.left + 20), y: Math.round(svg.bottom - 10 + window.scrollY) };
    return { points, blank };
  });
}

// The colours of a screenshot at the given points: for each, whether a
// pixel the line's two-pixel stroke covers there has the arrow's colour.
async function sample(page, png, points, blank) {
  return page.evaluate(async ({ data, points, blank, arrow }) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const ctx = new OffscreenCanvas(image.width, image.height).getContext("2d");
    ctx.drawImage(image, 0, 0);
    const near = (p) => Math.abs(p[0] - arrow[0]) + Math.abs(p[1] - arrow[1]) + Math.abs(p[2] - arrow[2]) < 60;
    // Twelve pixels along: a dashed arrow's gap is four.
    const hits = points.map((pt) => {
      for (let dx = 0; dx < 12; ++dx)
        for (const dy of [-1.5, -0.5, 0.5])
          if (near(ctx.getImageData(pt.x + dx, Math.floor(pt.y + dy), 1, 1).data)) return true;
      return false;
    });
    const white = Array.from(ctx.getImageData(blank.x, blank.y, 1, 1).data.slice(0, 3));
    return { hits, white };
  }, { data: png.toString("base64"), points, blank, arrow: kArrow });
}

for (const kind of ["svg", "html"]) {
  test(`the ${kind} loads without an error and shows its arrows`, { timeout: kTestTimeout }, async () => {
    const { page, errors } = await open(drawn[kind]);
    try {
      await fitViewportToDocument(page);
      const { points, blank } = await arrowPoints(page);
      // The conversation's arrows: at least the drag's messages and both
      // items' prepare, render, complete and end of conversation.
      assert.ok(points.length >= 12, `only ${points.length} arrows`);
      const png = await page.screenshot();
      const { hits, white } = await sample(page, png, points, blank);
      const missed = points.filter((_, i) => !hits[i]).map((p) => `step ${p.step} at ${p.x},${p.y}`);
      assert.deepEqual(missed, [], "no arrow colour where these arrows are");
      assert.deepEqual(white, [255, 255, 255], "drawn where nothing should be");
      assert.deepEqual(errors, []);
    } finally {
      await page.close();
    }
  });
}

test("the page highlights the arrow of the row under the pointer and filters by item", { timeout: kTestTimeout }, async () => {
  const { page, errors } = await open(drawn.html);
  try {
    const step = await page.evaluate(() =>
      document.querySelector('g.step.send[data-msg="DM_RENDER"][data-item="dbase_1:Orders"]').dataset.step);
    const arrowWidth = () => page.evaluate((n) => getComputedStyle(
      document.querySelector(`g.step[data-step="${n}"] > .arrow`)).strokeWidth, step);
    assert.equal(await arrowWidth(), "2px");
    await page.hover(`#steps tbody tr[data-step="${step}"]`);
    assert.equal(await arrowWidth(), "4px");
    await page.mouse.move(0, 0);
    assert.equal(await arrowWidth(), "2px");

    const options = await page.$$eval("#item option", (os) => os.map((o) => o.value));
    assert.deepEqual(options, ["", "dbase_1:Customers", "dbase_1:Orders"]);
    await page.selectOption("#item", "dbase_1:Customers");
    const shown = await page.$$eval("#steps tbody tr", (rows) => rows.filter((r) => !r.hidden).map((r) => r.dataset.item || ""));
    assert.ok(shown.includes("dbase_1:Customers"));
    assert.ok(!shown.includes("dbase_1:Orders"), "a step of the other item is still listed");
    const dimmed = await page.$$eval("g.step.dim", (gs) => [...new Set(gs.map((g) => g.dataset.item))]);
    assert.deepEqual(dimmed, ["dbase_1:Orders"]);
    await page.selectOption("#item", "");
    assert.equal(await page.$$eval("#steps tbody tr[hidden], g.step.dim", (xs) => xs.length), 0);
    assert.deepEqual(errors, []);
  } finally {
    await page.close();
  }
});
