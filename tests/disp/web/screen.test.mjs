// The browser's window as the screen: its size is the tab's viewport
// (unless PM_SCREEN fixes it), the windows stay on it when it shrinks, the
// program is told, and the tab shows the program's icon.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { start, stopAll, ok, waitFor, browser, differingPixels, withTimeout, kWait, kTestTimeout } from "./harness.mjs";

let b;
before(async () => { b = await browser(); });
after(async () => { await b?.close(); });

async function pageAt(p, width, height, context = b) {
  const page = await withTimeout(context.newPage({ viewport: { width, height } }), "a new page");
  await page.goto(p.url, { timeout: kWait });
  await page.waitForFunction(() => window.pmStats && window.pmStats.frames > 0, null, { timeout: kWait });
  return page;
}

const canvasSize = (page) => page.evaluate(() => {
  const c = document.getElementById("screen");
  return [c.width, c.height];
});

async function screenBecomes(page, width, height) {
  await page.waitForFunction(([w, h]) => {
    const c = document.getElementById("screen");
    return c.width === w && c.height === h;
  }, [width, height], { timeout: kWait });
}

// Every top-level window lies wholly on a screen of width by height.
async function windowsOnScreen(p, width, height) {
  const { windows } = await ok(p, { cmd: "windows" });
  assert.ok(windows.length > 0);
  for (const w of windows) {
    assert.ok(w.x >= 0 && w.y >= 0 && w.x + w.cx <= width && w.y + w.cy <= height,
              `${w.title} at ${w.x},${w.y} ${w.cx}x${w.cy} off a ${width}x${height} screen`);
  }
}

// The page shows the whole screen, as the channel's screenshot has it.
async function showsScreen(p, page, name) {
  await ok(p, { cmd: "idle", timeout_ms: kWait });
  const shot = join(p.dir, name);
  await ok(p, { cmd: "screenshot", path: shot });
  await waitFor(async () => (await differingPixels(page, shot)) === 0, `the page to show ${name}`);
}

test("the screen is the tab's viewport, and follows it with the windows kept on it", { timeout: kTestTimeout }, async () => {
  const p = await start({ env: { PM_SCREEN: "" } });
  try {
    const page = await pageAt(p, 1366, 657);
    await screenBecomes(page, 1366, 657);
    await windowsOnScreen(p, 1366, 657);
    await showsScreen(p, page, "wide.png");
    assert.deepEqual(await page.evaluate(() => [window.innerWidth, window.innerHeight]), [1366, 657]);

    for (const [w, h] of [[700, 420], [2560, 1440]]) {
      await page.setViewportSize({ width: w, height: h });
      await screenBecomes(page, w, h);
      await windowsOnScreen(p, w, h);
      await showsScreen(p, page, `${w}x${h}.png`);
    }
  } finally {
    await stopAll(p);
  }
});

// A maximized window fills the screen whatever its size: it is sized
// with it, not moved back onto it.
test("a maximized window is sized with the screen", { timeout: kTestTimeout }, async () => {
  const p = await start({ env: { PM_SCREEN: "" } });
  try {
    const page = await pageAt(p, 1024, 768);
    await screenBecomes(page, 1024, 768);
    await ok(p, { cmd: "sysmenu", window: "'Drag' Container", item: "Maximize" });
    const fills = async (width, height) => {
      await waitFor(async () => {
        await ok(p, { cmd: "idle", timeout_ms: kWait });
        const { windows } = await ok(p, { cmd: "windows" });
        const drag = windows.find((w) => w.title === "'Drag' Container");
        return drag.maximized && drag.x === 0 && drag.y === 0 && drag.cx === width && drag.cy === height;
      }, `the maximized 'Drag' window to fill ${width}x${height}`);
    };
    await fills(1024, 768);
    for (const [w, h] of [[700, 420], [1600, 900]]) {
      await page.setViewportSize({ width: w, height: h });
      await screenBecomes(page, w, h);
      await fills(w, h);
      await showsScreen(p, page, `maximized-${w}x${h}.png`);
    }
  } finally {
    await stopAll(p);
  }
});

test("the program is told of the new screen size, and PM_SCREEN keeps its own", { timeout: kTestTimeout }, async () => {
  const probe = await start({ command: process.env.WEB_PROBE, files: {}, env: { PM_SCREEN: "" } });
  const fixed = await start({ command: process.env.WEB_PROBE, files: {} });  // the harness's PM_SCREEN
  try {
    const page = await pageAt(probe, 900, 640);
    await page.waitForFunction(() => document.title === "screen 900x640", null, { timeout: kWait });
    await page.setViewportSize({ width: 800, height: 500 });
    await page.waitForFunction(() => document.title === "screen 800x500", null, { timeout: kWait });

    const kept = await pageAt(fixed, 800, 500);
    // The page asked for its viewport and was answered with the fixed screen.
    assert.deepEqual(await canvasSize(kept), [1024, 768]);
    await kept.setViewportSize({ width: 1200, height: 900 });
    await ok(fixed, { cmd: "idle", timeout_ms: kWait });
    await showsScreen(fixed, kept, "fixed.png");
    assert.deepEqual(await canvasSize(kept), [1024, 768]);
    assert.equal(await kept.title(), "Probe");
  } finally {
    await stopAll(probe, fixed);
  }
});

// What the tab shows of a box of the screen (CSS pixels), as the device's
// pixels: how many of them are neither the box's ground (its top-left
// pixel) nor the text's colour (white) but between the two, the smoothed
// edges of glyphs; and how many aligned 2x2 blocks are not of one colour,
// which a screen only enlarged never has.
async function edgesShown(page, box) {
  const png = await withTimeout(page.screenshot({ clip: box }), "a screenshot of the page");
  return withTimeout(page.evaluate(async (data) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const c = new OffscreenCanvas(image.width, image.height).getContext("2d");
    c.drawImage(image, 0, 0);
    const { data: px, width, height } = c.getImageData(0, 0, image.width, image.height);
    const at = (x, y) => [px[4 * (y * width + x)], px[4 * (y * width + x) + 1], px[4 * (y * width + x) + 2]];
    const near = (a, b) => a.every((v, i) => Math.abs(v - b[i]) <= 8);
    const ground = at(0, 0), white = [255, 255, 255];
    let between = 0, inked = 0, mixedBlocks = 0;
    for (let y = 0; y < height; ++y)
      for (let x = 0; x < width; ++x) {
        const p = at(x, y);
        if (near(p, ground)) continue;
        ++inked;
        if (!near(p, white)) ++between;
      }
    for (let y = 0; y + 1 < height; y += 2)
      for (let x = 0; x + 1 < width; x += 2) {
        const p = at(x, y);
        if (![at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)].every((q) => near(q, p))) ++mixedBlocks;
      }
    return { width, height, inked, between, mixedBlocks };
  }, png.toString("base64")), "the page's look at its screenshot");
}

// At a device pixel ratio of 2 the screen is drawn at twice the pixels
// each way: the canvas holds them one for one, the glyphs' edges are half
// as wide as at a ratio of 1 (not the same pixels enlarged), and pointer
// input still lands where it is shown.
test("the screen is drawn at the device's pixel ratio", { timeout: kTestTimeout }, async () => {
  const p = await start();
  const contexts = [];
  try {
    const seen = {};
    for (const ratio of [1, 2]) {
      const context = await withTimeout(b.newContext({ viewport: { width: 1024, height: 768 }, deviceScaleFactor: ratio }),
                                        "a new context");
      contexts.push(context);
      const page = await pageAt(p, 1024, 768, context);
      await screenBecomes(page, 1024 * ratio, 768 * ratio);
      assert.deepEqual(await page.evaluate(() => {
        const c = document.getElementById("screen");
        return [c.style.width, c.style.height, window.devicePixelRatio];
      }), ["1024px", "768px", ratio]);
      await showsScreen(p, page, `ratio-${ratio}.png`);
      const { windows } = await ok(p, { cmd: "windows" });
      const drag = windows.find((w) => w.title === "'Drag' Container");
      assert.ok(drag?.active, JSON.stringify(windows));
      // The title's text, white on the active title bar's blue.
      seen[ratio] = await edgesShown(page, { x: drag.x + 4 + 22 + 100, y: drag.y + 4, width: drag.cx - 4 - 22 - 44 - 200,
                                             height: 22 });
      assert.equal(seen[ratio].width, (drag.cx - 4 - 22 - 44 - 200) * ratio);
      assert.ok(seen[ratio].inked > 30 * ratio * ratio, JSON.stringify(seen));
      if (ratio === 2) {
        // A click where the page shows 'Drop''s title activates it.
        const drop = windows.find((w) => w.title === "'Drop' Container");
        await page.mouse.click(drop.x + drop.cx / 2, drop.y + 12);
        await waitFor(async () => (await ok(p, { cmd: "windows" })).windows.find((w) => w.title === "'Drop' Container").active,
                      "a click on 'Drop''s title to activate it");
      }
      await page.close();
    }
    assert.ok(seen[2].mixedBlocks > 50, JSON.stringify(seen));
    const share = (s) => s.between / s.inked;
    assert.ok(share(seen[2]) < 0.8 * share(seen[1]), JSON.stringify(seen));
  } finally {
    for (const c of contexts) await c.close();
    await stopAll(p);
  }
});

test("the tab's icon is the program's, as a PNG", { timeout: kTestTimeout }, async () => {
  const p = await start();
  try {
    const page = await pageAt(p, 1024, 768);
    await page.waitForFunction(() => document.getElementById("icon").href.startsWith("data:image/png;base64,"),
                               null, { timeout: kWait });
    const [w, h, opaque] = await page.evaluate(async () => {
      const image = new Image();
      image.src = document.getElementById("icon").href;
      await image.decode();
      const c = new OffscreenCanvas(image.width, image.height).getContext("2d");
      c.drawImage(image, 0, 0);
      const data = c.getImageData(0, 0, image.width, image.height).data;
      let seen = 0;
      for (let i = 3; i < data.length; i += 4) if (data[i] > 0) ++seen;
      return [image.width, image.height, seen];
    });
    assert.deepEqual([w, h], [32, 32]);
    assert.ok(opaque > 0, "the icon draws something");
  } finally {
    await stopAll(p);
  }
});

// Over a border that sizes the window the pointer shows which way; over
// the rest of it, the arrow.
test("the pointer shows where a window's border sizes it", { timeout: kTestTimeout }, async () => {
  const p = await start();
  try {
    const page = await pageAt(p, 1024, 768);
    const { windows } = await ok(p, { cmd: "windows" });
    const drag = windows.find((w) => w.title === "'Drag' Container");
    assert.ok(drag, JSON.stringify(windows));
    const cases = [
      ["the right edge", drag.x + drag.cx - 2, drag.y + drag.cy / 2, "ew-resize"],
      ["the bottom edge", drag.x + drag.cx / 2, drag.y + drag.cy - 2, "ns-resize"],
      ["the bottom-right corner", drag.x + drag.cx - 2, drag.y + drag.cy - 2, "nwse-resize"],
      ["the top-right corner", drag.x + drag.cx - 2, drag.y + 2, "nesw-resize"],
      ["the container", drag.x + drag.cx / 2, drag.y + drag.cy / 2, "default"],
      ["the left edge", drag.x + 1, drag.y + drag.cy / 2, "ew-resize"],
      ["the desktop", drag.x + drag.cx / 2, drag.y - 20, "default"],
    ];
    for (const [where, x, y, css] of cases) {
      await page.mouse.move(Math.round(x), Math.round(y));
      await page.waitForFunction((c) => document.getElementById("screen").style.cursor === c, css, { timeout: kWait })
        .catch(() => { throw new Error(`over ${where} the pointer is not ${css}`); });
    }
  } finally {
    await stopAll(p);
  }
});
