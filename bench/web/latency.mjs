// The web display's latency and bytes: a real click in headless chromium
// on a record of the 'Drag' container, from the page sending the press to
// the frame with the record's new highlight arriving back; and the bytes
// of the start-up screen and of one selection change.
//
//   VESPRINA=build/src/vesprina node bench/web/latency.mjs [clicks]
//
// Prints one JSON line: median, p99 and the first click in ms, bytes.
import { start, ok, browser, openPage, waitFor, kWait } from "../../tests/disp/web/harness.mjs";

const clicks = Number(process.argv[2] || 200);
const web = await start();
const b = await browser();
try {
  const page = await openPage(b, web);
  await ok(web, { cmd: "idle", timeout_ms: kWait });
  await page.waitForFunction(() => pmStats.frames > 0);
  const startupBytes = await page.evaluate(() => pmStats.frameLog[0].bytes);
  const records = (await ok(web, { cmd: "records", window: "'Drag' Container" })).records.slice(0, 2);
  const latencies = [], changeBytes = [];
  for (let i = 0; i < clicks; ++i) {
    const r = records[i % 2];
    // Pressed on the icon; the highlight shows behind the text below it.
    const px = Math.round(r.x + r.cx / 2), py = Math.round(r.y + r.cy - 10), clickY = r.y + 10;
    const before = await page.evaluate(([x, y]) => ({
      frames: pmStats.frameLog.length, log: pmStats.frameLog.length ? pmStats.frameLog.at(-1).drawn : 0,
      pixel: Array.from(document.getElementById("screen").getContext("2d").getImageData(x - 4, y - 2, 8, 4).data).join(),
    }), [px, py]);
    await page.mouse.click(px, clickY);
    // The frame that changed the record's pixels, and when the press went.
    const got = await page.waitForFunction(([x, y, pixel, since]) => {
      const now = Array.from(document.getElementById("screen").getContext("2d").getImageData(x - 4, y - 2, 8, 4).data).join();
      if (now === pixel) return null;
      const press = pmStats.sent.filter((s) => s.t === "down").at(-1);
      const frames = pmStats.frameLog.filter((f) => f.arrived >= press.at && f.drawn > since);
      const hit = frames.find((f) => f.rects.some(([rx, ry, rw, rh]) => x >= rx && x < rx + rw && y >= ry && y < ry + rh));
      return hit ? { latency: hit.arrived - press.at, bytes: frames.reduce((n, f) => n + f.bytes, 0) } : null;
    }, [px, py, before.pixel, before.log], { timeout: kWait, polling: "raf" });
    const { latency, bytes } = await got.jsonValue();
    latencies.push(latency);
    changeBytes.push(bytes);
    await ok(web, { cmd: "idle", timeout_ms: kWait });
  }
  const sorted = [...latencies].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
  const bytesSorted = [...changeBytes].sort((a, b) => a - b);
  console.log(JSON.stringify({
    display: "web", clicks, median_ms: +at(0.5).toFixed(2), p99_ms: +at(0.99).toFixed(2), max_ms: +sorted.at(-1).toFixed(2),
    first_ms: +latencies[0].toFixed(2),
    startup_bytes: startupBytes, selection_bytes_median: bytesSorted[Math.floor(bytesSorted.length / 2)],
  }));
} finally {
  await b.close();
  await web.stop();
}
