// A resize of the browser's window: the time from the new viewport to the
// page showing the whole screen at its new size, and how many frames that
// took at the new size (one: the new size, then all of the screen in the
// next frame).
//
//   VESPRINA=build/src/vesprina node bench/web/resize.mjs [resizes]
import { start, browser, openPage } from "../../tests/disp/web/harness.mjs";

const resizes = Number(process.argv[2] || 20);
const sizes = [[1366, 657], [1024, 768], [1920, 1080], [800, 600]];
const p = await start({ env: { PM_SCREEN: "" } });
const b = await browser();
try {
  const page = await openPage(b, p);
  const times = [], frames = [];
  for (let i = 0; i < resizes; ++i) {
    const [w, h] = sizes[i % sizes.length];
    const before = await page.evaluate(() => ({ frames: pmStats.frames, at: performance.now() }));
    await page.setViewportSize({ width: w, height: h });
    // Done when a frame drawn at the new size covers the whole screen.
    const done = await page.waitForFunction(([w, h, n]) => {
      const c = document.getElementById("screen");
      if (c.width !== w || c.height !== h) return false;
      const log = pmStats.frameLog.slice(-(pmStats.frames - n)).filter((f) => f.size[0] === w && f.size[1] === h);
      const i = log.findIndex((f) => f.rects.reduce((a, r) => a + r[2] * r[3], 0) >= w * h);
      return i >= 0 && { frames: i + 1, drawn: log[i].drawn };
    }, [w, h, before.frames], { timeout: 30000 });
    const r = await done.jsonValue();
    times.push(r.drawn - before.at);
    frames.push(r.frames);
  }
  const median = (a) => [...a].sort((x, y) => x - y)[Math.floor(a.length / 2)];
  console.log(JSON.stringify({
    resizes, median_ms: +median(times).toFixed(1), max_ms: +Math.max(...times).toFixed(1),
    frames_to_whole_screen_median: median(frames), frames_to_whole_screen_max: Math.max(...frames),
  }));
} finally {
  await b.close();
  await p.stop();
}
