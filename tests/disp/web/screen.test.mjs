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
