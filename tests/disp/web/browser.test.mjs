// The desktop in a real browser, as a person uses it: what the page shows,
// the mouse and keys it sends, and the end of the program.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { start, stopAll, ok, waitFor, browser, openPage, differingPixels, rawSocket, kWait, kTestTimeout } from "./harness.mjs";

const kDrag = "'Drag' Container", kDrop = "'Drop' Container";

let b;
before(async () => { b = await browser(); });
after(async () => { await b?.close(); });

async function record(p, window, text) {
  const r = await ok(p, { cmd: "records", window });
  const found = r.records.find((x) => x.text === text);
  assert.ok(found, `no record ${text} in ${JSON.stringify(r)}`);
  return found;
}

// Runs body(probe, page): the probe program on the web display and a page
// open on it; the probe is stopped afterwards, whatever body does.
async function withProbePage(body) {
  const probe = await start({ command: process.env.WEB_PROBE, files: {} });
  try {
    await body(probe, await openPage(b, probe));
  } finally {
    await probe.stop();
  }
}

// The page shows exactly the screen of the headless display in the same
// state; a click selects the record under it; F3 closes the active frame;
// when the last one closes the program ends with 0 and the page says so.
test("the page shows the desktop, takes the mouse and the keys, and says when the program ended", { timeout: kTestTimeout }, async () => {
  const web = await start();
  const headless = await start({ display: "headless" });
  try {
    const page = await openPage(b, web);
    const shot = join(headless.dir, "screen.png");
    await ok(headless, { cmd: "screenshot", path: shot });
    await waitFor(async () => (await differingPixels(page, shot)) === 0, "the page to show the headless screen");
    assert.equal(await page.title(), `${kDrop} | ${kDrag}`);

    // A real click on a record selects it, and the page shows it so.
    const orders = await record(web, kDrag, "dbase_1:Orders");
    assert.equal(orders.selected, false);
    await page.mouse.click(orders.x + orders.cx / 2, orders.y + 10);
    await waitFor(async () => (await record(web, kDrag, "dbase_1:Orders")).selected, "the record to be selected");
    await ok(web, { cmd: "idle", timeout_ms: kWait });
    const after = join(web.dir, "selected.png");
    await ok(web, { cmd: "screenshot", path: after });
    await waitFor(async () => (await differingPixels(page, after)) === 0, "the page to show the selection");

    // F3 closes the active frame, then the other; the program ends.
    await page.keyboard.press("F3");
    await waitFor(async () => (await ok(web, { cmd: "windows" })).windows.length === 1, "one frame to close");
    await page.keyboard.press("F3");
    const { code } = await web.exited;
    assert.equal(code, 0, web.stderr);
    await page.waitForFunction(() => window.pmStats.ended, null, { timeout: kWait });
    assert.match(await page.textContent("#status"), /The program has ended\./);
  } finally {
    await stopAll(web, headless);
  }
});

// A click's change is sent as soon as the frame before it is drawn, not at
// the page's next animation frame: with animation frames held (as in a
// tab the browser does not show), click after click still shows.
test("a click shows without waiting for the page's next animation frame", { timeout: kTestTimeout }, async () => {
  const web = await start();
  try {
    const page = await openPage(b, web);
    await ok(web, { cmd: "idle", timeout_ms: kWait });
    const start = join(web.dir, "start.png");
    await ok(web, { cmd: "screenshot", path: start });
    await waitFor(async () => (await differingPixels(page, start)) === 0, "the page to show the desktop");
    // Two animation frames: whatever the page owes for what it drew is paid.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.evaluate(() => { window.requestAnimationFrame = () => 0; });
    const records = (await ok(web, { cmd: "records", window: kDrag })).records.slice(0, 2);
    for (let i = 0; i < 4; ++i) {
      const r = records[i % 2];
      await page.mouse.click(r.x + r.cx / 2, r.y + 10);
      await waitFor(async () => (await record(web, kDrag, r.text)).selected, `${r.text} to be selected`);
      await ok(web, { cmd: "idle", timeout_ms: kWait });
      const shot = join(web.dir, `click${i}.png`);
      await ok(web, { cmd: "screenshot", path: shot });
      await waitFor(async () => (await differingPixels(page, shot)) === 0, `the page to show click ${i}`);
    }
  } finally {
    await web.stop();
  }
});

// One tab controls, a second one only shows; when the first goes, the
// second takes over, and the program runs on without any.
test("one tab controls, the others watch, and the next one takes over", { timeout: kTestTimeout }, async () => {
  const web = await start();
  try {
    const first = await openPage(b, web);
    const second = await openPage(b, web);
    assert.equal(await first.evaluate(() => pmStats.controls), true);
    assert.equal(await second.evaluate(() => pmStats.controls), false);
    assert.match(await second.textContent("#status"), /only shows it/);

    const orders = await record(web, kDrag, "dbase_1:Orders");
    await second.mouse.click(orders.x + orders.cx / 2, orders.y + 10);
    await ok(web, { cmd: "idle", timeout_ms: kWait });
    assert.equal((await record(web, kDrag, "dbase_1:Orders")).selected, false, "a watching tab's click counted");

    await first.close();
    await second.waitForFunction(() => pmStats.controls, null, { timeout: kWait });
    await second.mouse.click(orders.x + orders.cx / 2, orders.y + 10);
    await waitFor(async () => (await record(web, kDrag, "dbase_1:Orders")).selected, "the new controller's click");

    await second.close();
    await ok(web, { cmd: "idle", timeout_ms: kWait });
    assert.equal(web.exitCode, null, "the program ended with its last tab");
    const again = await openPage(b, web);
    assert.equal(await again.evaluate(() => pmStats.controls), true);
    await again.close();
  } finally {
    await web.stop();
  }
});

// The bell flashes the page; window titles are the page's title, as text.
test("the bell reaches the page, and so do window titles", { timeout: kTestTimeout }, () => withProbePage(async (probe, page) => {
  assert.equal(await page.title(), "Probe");
  await page.evaluate(() => {
    const canvas = document.getElementById("screen");
    new MutationObserver(() => { if (canvas.classList.contains("flash")) window.flashSeen = true; })
      .observe(canvas, { attributes: true, attributeFilter: ["class"] });
  });
  await page.mouse.click(200, 560);
  await page.keyboard.press("b");
  await page.waitForFunction(() => window.flashSeen, null, { timeout: kWait });
  assert.equal(await page.evaluate(() => pmStats.bells), 1);
  await page.keyboard.press("t");
  await page.waitForFunction(() => document.title === "<b>Probe</b> & ünïcode", null, { timeout: kWait });
  assert.equal(await page.evaluate(() => document.querySelectorAll("b").length), 0);
  await page.keyboard.press("q");
  assert.equal((await probe.exited).code, 0, probe.stderr);
  await page.waitForFunction(() => pmStats.ended, null, { timeout: kWait });
}));

// All three buttons, the wheel and a double-click reach the window under
// the pointer, at the place pressed (the probe's window is at 100,468 on
// the screen, 300 by 200: window coordinates count up from its bottom).
test("every button, the wheel and a double-click go through the page", { timeout: kTestTimeout }, () => withProbePage(async (probe, page) => {
  const titled = (title) => page.waitForFunction((t) => document.title === t, title, { timeout: kWait });
  await page.mouse.move(200, 560);
  for (const [button, n] of [["left", 1], ["right", 2], ["middle", 3]]) {
    await page.mouse.down({ button });
    await titled(`button ${n} down at 100,107`);
    await page.mouse.up({ button });
    await titled(`button ${n} up at 100,107`);
  }
  await page.mouse.wheel(0, -100);
  await titled("wheel up");
  await page.mouse.wheel(0, 100);
  await titled("wheel down");
  await page.mouse.move(250, 600);
  await page.mouse.down();
  await page.mouse.up();
  await page.mouse.down();
  await titled("button 1 double-click at 150,67");
  await page.mouse.up();
}));

// A real mouse drag through the page: the drag's images move with the
// pointer on the canvas as on the headless screen, the pointer shows the
// refusal over the probe's left half and the drag over its right half,
// and the release there drops.
test("a drag shows its images and its pointer shapes, and drops where it is admitted", { timeout: kTestTimeout }, () => withProbePage(async (probe, page) => {
  const cursor = (shape) => page.waitForFunction((s) => document.getElementById("screen").style.cursor === s,
                                                 shape, { timeout: kWait });
  const showsScreen = async (name) => {
    const shot = join(probe.dir, name);
    await waitFor(async () => {
      await ok(probe, { cmd: "screenshot", path: shot });
      return (await differingPixels(page, shot)) === 0;
    }, "the page to show the screen of " + name);
  };
  await cursor("default");
  await page.mouse.move(150, 560);
  await page.mouse.down({ button: "right" });
  await page.mouse.move(160, 560);
  await cursor("no-drop");
  await showsScreen("refused.png");
  await page.mouse.move(300, 560, { steps: 5 });
  await cursor("grabbing");
  await showsScreen("admitted.png");
  await page.mouse.up({ button: "right" });
  await page.waitForFunction(() => document.title === "dropped at 300,207", null, { timeout: kWait });
  await cursor("default");
  await showsScreen("dropped.png");
}));

// A viewer that never reads nor acknowledges (a stalled browser) holds up
// neither the program nor the other viewers: the screen keeps changing,
// the program keeps answering, and a real page keeps up.
test("a stalled viewer holds up neither the program nor the other tabs", { timeout: kTestTimeout }, async () => {
  const web = await start();
  try {
    const stalled = await rawSocket(web.url);
    assert.equal(stalled.status, 101);
    stalled.socket.pause();
    const page = await openPage(b, web);
    const records = (await ok(web, { cmd: "records", window: kDrag })).records;
    for (let i = 0; i < 40; ++i) {
      const r = records[i % records.length];
      await ok(web, { cmd: "click", window: kDrag, record: r.text });
    }
    await ok(web, { cmd: "idle", timeout_ms: kWait });
    const shot = join(web.dir, "after.png");
    await ok(web, { cmd: "screenshot", path: shot });
    await waitFor(async () => (await differingPixels(page, shot)) === 0, "the watching page to keep up");
    stalled.socket.destroy();
  } finally {
    await web.stop();
  }
});
