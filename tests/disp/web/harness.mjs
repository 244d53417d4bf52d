// Runs the real program on the web display in a directory of its own,
// reaches its automation channel, and opens its page in Debian's chromium
// through playwright-core (no browser of playwright's own).
import { spawn } from "node:child_process";
import { mkdtempSync, writeFileSync, rmSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import net from "node:net";
import { createHash, randomBytes } from "node:crypto";

// The browser driver is an npm package the test command installs; without
// it, say in one line how to install it rather than how node failed.
let chromium;
try {
  ({ chromium } = await import("playwright-core"));
} catch (e) {
  if (e?.code !== "ERR_MODULE_NOT_FOUND") throw e;
  console.error("the browser tests need the npm package playwright-core: run `source scripts/deps.sh; install_web_test_deps`");
  process.exit(1);
}

// Every wait of these tests is bounded by this (as testbounds::kWait).
export const kWait = 30000;

// Each test as a whole, so that a test that never settles fails with its name
// (the ctest timeout of the file is the last resort).
export const kTestTimeout = 240000;

export const kFiles = {
  "dbase_1.db": "TABLEKEY=>Customers\nSmith 1200\nTABLEKEY=>Orders\n17 Smith\nTABLEKEY=>end_of_database\n",
  "dbase_2.db": "TABLEKEY=>Staff\nJones\nTABLEKEY=>end_of_database\n",
};

const program = process.env.VESPRINA && resolve(process.env.VESPRINA);
if (!program) throw new Error("VESPRINA must name the program to run");

// The promise, or a failure naming what did not come within ms (for the
// browser's own calls that take no timeout: mouse, keyboard, evaluate).
export function withTimeout(promise, what, ms = kWait) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what}: no answer in ${ms} ms`)), ms); }),
  ]).finally(() => clearTimeout(timer));
}

// Starts the program; resolves once it has printed where to point a
// browser (display "web") or its channel listens (other displays).
export async function start({ display = "web", env = {}, files = kFiles, expectFailure = false, command = program } = {}) {
  const dir = mkdtempSync(join(tmpdir(), "pmweb"));
  for (const [name, text] of Object.entries(files)) writeFileSync(join(dir, name), text);
  const socket = join(dir, ".automation");
  const childEnv = { ...process.env, PM_SCREEN: "1024x768", PM_AUTOMATION: socket, PM_WEB_PORT: "0", ...env };
  if (display) childEnv.PM_DISPLAY = display; else delete childEnv.PM_DISPLAY;
  const child = spawn(resolve(command), [], { cwd: dir, env: childEnv, stdio: ["ignore", "ignore", "pipe"] });
  const p = { dir, socket, child, stderr: "", url: null, exitCode: null };
  p.exited = new Promise((resolve) => child.on("exit", (code, signal) => { p.exitCode = code; resolve({ code, signal }); }));
  p.urlSeen = new Promise((resolve, reject) => {
    child.stderr.on("data", (d) => {
      p.stderr += d;
      const m = /open (http:\/\/\S+) in a browser/.exec(p.stderr);
      if (m && !p.url) { p.url = m[1]; resolve(p.url); }
    });
    p.exited.then(() => reject(new Error("the program ended before it said where to look:\n" + p.stderr)));
  });
  p.urlSeen.catch(() => {});  // only a web display says it
  // Ends the program as a signal from the user would (it then closes its
  // windows and exits with 0); fails on a sanitizer's report or another
  // way out.
  p.stop = async () => {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill("SIGTERM");
      let timer;
      const ended = await Promise.race([p.exited.then(() => true),
                                        new Promise((r) => { timer = setTimeout(() => r(false), kWait); })]);
      clearTimeout(timer);
      if (!ended) child.kill("SIGKILL");
    }
    const { code, signal } = await p.exited;
    rmSync(dir, { recursive: true, force: true });
    const report = /(ERROR|WARNING): (Address|Thread|Leak)Sanitizer|runtime error:/.exec(p.stderr);
    if (report) throw new Error("a sanitizer reported:\n" + p.stderr);
    if (!expectFailure && (code !== 0 || signal)) throw new Error(`the program ended with ${signal || code}:\n` + p.stderr);
  };
  if (expectFailure) return p;
  if (display === "web" || display === null) await withTimeout(p.urlSeen, "the program's URL");
  await waitFor(() => call(p, { cmd: "idle", timeout_ms: kWait }).then((r) => r.ok, () => false), "the program's channel");
  await call(p, { cmd: "idle", timeout_ms: kWait });
  return p;
}

// Stops every program given, each whatever the others did; fails with the
// first failure.
export async function stopAll(...programs) {
  const results = await Promise.allSettled(programs.map((p) => p.stop()));
  const failed = results.find((r) => r.status === "rejected");
  if (failed) throw failed.reason;
}

// One request to the automation channel and its reply.
export function call(p, request) {
  return withTimeout(new Promise((resolve, reject) => {
    const c = net.createConnection(p.socket);
    let data = "";
    c.on("connect", () => c.write(JSON.stringify(request) + "\n"));
    c.on("data", (d) => {
      data += d;
      const nl = data.indexOf("\n");
      if (nl >= 0) { c.end(); resolve(JSON.parse(data.slice(0, nl))); }
    });
    c.on("error", reject);
  }), "the channel's reply to " + JSON.stringify(request));
}

export async function ok(p, request) {
  const r = await call(p, request);
  if (!r.ok) throw new Error(JSON.stringify(request) + " failed: " + JSON.stringify(r));
  return r;
}

// Waits, bounded, until check() (may be async) is true.
export async function waitFor(check, what, ms = kWait) {
  const until = Date.now() + ms;
  for (;;) {
    if (await check()) return;
    if (Date.now() > until) throw new Error(`waited ${ms} ms for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export async function browser() {
  return chromium.launch({ executablePath: process.env.CHROMIUM || "/usr/bin/chromium",
                           args: ["--no-sandbox", "--disable-gpu"] });
}

// The page of p in a new tab, once it shows the first frame; permissions:
// what the browser grants the page (as "clipboard-read").
export async function openPage(b, p, url = p.url, { permissions = [] } = {}) {
  const page = await withTimeout(b.newPage({ viewport: { width: 1024, height: 768 }, permissions }), "a new page");
  await page.goto(url, { timeout: kWait });
  await page.waitForFunction(() => window.pmStats && window.pmStats.frames > 0, null, { timeout: kWait });
  return page;
}

// The number of pixels where the page's canvas differs from a PNG
// screenshot (decoded by the browser itself).
export async function differingPixels(page, pngPath) {
  const base64 = readFileSync(pngPath).toString("base64");
  return withTimeout(page.evaluate(async (data) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: "image/png" }));
    const canvas = document.getElementById("screen");
    if (image.width !== canvas.width || image.height !== canvas.height) return -1;
    const other = new OffscreenCanvas(image.width, image.height).getContext("2d");
    other.drawImage(image, 0, 0);
    const a = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const b = other.getImageData(0, 0, image.width, image.height).data;
    let differ = 0;
    for (let i = 0; i < a.length; i += 4)
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++differ;
    return differ;
  }, base64), "the page's comparison with " + pngPath);
}

// A bare WebSocket client for what a browser would never send: the
// handshake, and frames written byte by byte.
export function rawSocket(url, { origin } = {}) {
  const u = new URL(url);
  return withTimeout(new Promise((resolve, reject) => {
    const s = net.createConnection({ host: u.hostname, port: Number(u.port) });
    const key = randomBytes(16).toString("base64");
    let head = Buffer.alloc(0);
    s.on("connect", () => {
      s.write(`GET /socket${u.search} HTTP/1.1\r\nHost: ${u.host}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n` +
              `Sec-WebSocket-Key: ${key}\r\nSec-WebSocket-Version: 13\r\n` +
              (origin ? `Origin: ${origin}\r\n` : "") + "\r\n");
    });
    const onData = (d) => {
      head = Buffer.concat([head, d]);
      const end = head.indexOf("\r\n\r\n");
      if (end < 0) return;
      s.off("data", onData);
      s.pause();
      const text = head.subarray(0, end).toString("latin1");
      const status = Number(text.split(" ")[1]);
      const accept = createHash("sha1").update(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11").digest("base64");
      resolve({ socket: s, status, head: text, acceptOk: text.includes(accept), rest: head.subarray(end + 4) });
    };
    s.on("data", onData);
    s.on("error", reject);
  }), "the WebSocket handshake");
}

// A client frame: FIN, the opcode, masked, of payload (a Buffer); length
// may claim another size than the payload's.
export function clientFrame(opcode, payload, { length = payload.length, masked = true, fin = true } = {}) {
  const head = [(fin ? 0x80 : 0) | opcode];
  const mask = masked ? 0x80 : 0;
  let ext = Buffer.alloc(0);
  if (length < 126) head.push(mask | length);
  else if (length < 65536) { head.push(mask | 126); ext = Buffer.alloc(2); ext.writeUInt16BE(length); }
  else { head.push(mask | 127); ext = Buffer.alloc(8); ext.writeBigUInt64BE(BigInt(length)); }
  const key = masked ? randomBytes(4) : Buffer.alloc(0);
  const body = Buffer.from(payload);
  if (masked) for (let i = 0; i < body.length; ++i) body[i] ^= key[i % 4];
  return Buffer.concat([Buffer.from(head), ext, key, body]);
}

// Resolves when the peer has closed the connection.
export function closed(socket) {
  return withTimeout(new Promise((resolve) => {
    if (socket.destroyed || socket.readableEnded) return resolve();
    socket.on("close", resolve);
    socket.on("end", resolve);
    socket.resume();
  }), "the server to close the connection");
}

// Reads the server's frames (unmasked, as a server sends them) after a
// handshake until one satisfies want({opcode, payload}); resolves to it.
export function readFrameUntil({ socket, rest }, want) {
  return withTimeout(new Promise((resolve, reject) => {
    let data = rest;
    const scan = () => {
      for (;;) {
        if (data.length < 2) return;
        let length = data[1] & 0x7f, at = 2;
        if (length === 126) { if (data.length < 4) return; length = data.readUInt16BE(2); at = 4; }
        else if (length === 127) { if (data.length < 10) return; length = Number(data.readBigUInt64BE(2)); at = 10; }
        if (data.length < at + length) return;
        const frame = { opcode: data[0] & 0x0f, payload: data.subarray(at, at + length) };
        data = data.subarray(at + length);
        if (want(frame)) { socket.off("data", onData); resolve(frame); return; }
      }
    };
    const onData = (d) => { data = Buffer.concat([data, d]); scan(); };
    socket.on("data", onData);
    socket.on("error", reject);
    socket.resume();
    scan();
  }), "a frame from the server");
}
