// The web display's frame rate and bytes per frame while the screen keeps
// changing: a drag (tests/disp/web/web_probe's) moved across its window for a
// few seconds by chromium's mouse, as fast as it can send moves. The page
// is sent no more than it draws: frames come at most at its rate.
//
//   VESPRINA=build/src/vesprina WEB_PROBE=build/tests/disp/web/web_probe node bench/web/framerate.mjs [seconds]
import { start, browser, openPage } from "../../tests/disp/web/harness.mjs";

const seconds = Number(process.argv[2] || 3);
const probe = await start({ command: process.env.WEB_PROBE, files: {} });
const b = await browser();
try {
  const page = await openPage(b, probe);
  const raf = await page.evaluate(() => new Promise((resolve) => {
    let n = 0; const t0 = performance.now();
    const tick = () => { if (++n === 60) resolve(60000 / (performance.now() - t0)); else requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
  }));
  await page.mouse.move(150, 560);
  await page.mouse.down({ button: "right" });
  await page.mouse.move(151, 560);
  const before = await page.evaluate(() => ({ frames: pmStats.frames, bytes: pmStats.bytes, at: performance.now() }));
  const until = Date.now() + seconds * 1000;
  let moves = 0;
  for (let i = 0; Date.now() < until; ++i) {
    await page.mouse.move(120 + (i * 7) % 260, 480 + (i * 3) % 160);
    ++moves;
  }
  const after = await page.evaluate(() => ({ frames: pmStats.frames, bytes: pmStats.bytes, at: performance.now() }));
  await page.mouse.up({ button: "right" });
  const s = (after.at - before.at) / 1000;
  const frames = after.frames - before.frames;
  console.log(JSON.stringify({
    display: "web", seconds: +s.toFixed(2), moves_per_s: Math.round(moves / s), frames_per_s: +(frames / s).toFixed(1),
    page_animation_frames_per_s: +raf.toFixed(1), bytes_per_frame: Math.round((after.bytes - before.bytes) / frames),
  }));
} finally {
  await b.close();
  await probe.stop();
}
