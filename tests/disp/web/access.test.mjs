// Who gets in, and what a hostile or broken client can do: nothing is
// served without the token, the server answers only for its own names
// and address, and broken, oversized or flooding WebSocket clients are
// cut off while the program runs on and answers.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";
import net from "node:net";
import { networkInterfaces } from "node:os";
import { start, ok, rawSocket, readFrameUntil, clientFrame, closed, kWait, kTestTimeout } from "./harness.mjs";

let web;
before(async () => { web = await start(); });
after(async () => { await web?.stop(); });

function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.get(url, { headers, timeout: kWait }, (res) => {
      let body = "";
      res.on("data", (d) => { body += d; });
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on("error", reject);
    req.on("timeout", () => req.destroy(new Error("no answer")));
  });
}

// The program answers its channel and still serves a viewer its frames.
async function stillAnswers() {
  assert.equal(web.exitCode, null, "the program ended:\n" + web.stderr);
  await ok(web, { cmd: "idle", timeout_ms: kWait });
  const viewer = await rawSocket(web.url);
  assert.equal(viewer.status, 101);
  // The whole screen comes as the first frame: 'F', then one rectangle.
  const frame = await readFrameUntil(viewer, (f) => f.opcode === 2);
  assert.equal(frame.payload[0], "F".charCodeAt(0));
  assert.equal(frame.payload.readUInt16LE(1), 1);
  assert.deepEqual([3, 5, 7, 9].map((at) => frame.payload.readUInt16LE(at)), [0, 0, 1024, 768]);
  viewer.socket.destroy();
}

test("without the token nothing is served: 403 for the page, the socket, the screenshot and any path", { timeout: kTestTimeout }, async () => {
  const u = new URL(web.url);
  const base = `${u.protocol}//${u.host}`;
  const token = u.searchParams.get("token");
  const wrong = token.replace(/^./, (c) => (c === "0" ? "1" : "0"));
  for (const path of ["/", "/socket", "/screenshot.png", "/favicon.ico", "/nothing", "/../etc/passwd"])
    for (const query of ["", "?token=", `?token=${wrong}`, `?token=${token.slice(0, 31)}`, `?token=${token}0`,
                         `?Token=${token}`]) {
      const r = await get(base + path + query);
      assert.equal(r.status, 403, path + query);
      assert.doesNotMatch(r.body, new RegExp(token), "the token leaked");
    }
  const upgrade = await rawSocket(`${base}/socket?token=${wrong}`);
  assert.equal(upgrade.status, 403);
  upgrade.socket.destroy();

  // With it: the page, a screenshot, and 404 elsewhere.
  const page = await get(web.url);
  assert.equal(page.status, 200);
  assert.match(page.headers["content-security-policy"], /default-src 'none'/);
  assert.equal(page.headers["referrer-policy"], "no-referrer");
  const shot = await get(`${base}/screenshot.png?token=${token}`);
  assert.equal(shot.status, 200);
  assert.equal(shot.headers["content-type"], "image/png");
  assert.equal((await get(`${base}/nothing?token=${token}`)).status, 404);
});

test("another site's name or page is refused even with the token", { timeout: kTestTimeout }, async () => {
  const u = new URL(web.url);
  for (const host of ["evil.example", `evil.example:${u.port}`, `127.0.0.1:${Number(u.port) + 1}`])
    assert.equal((await get(web.url, { Host: host })).status, 403, host);
  assert.equal((await get(web.url, { Host: `localhost:${u.port}` })).status, 200);
  const other = await rawSocket(web.url, { origin: "http://evil.example" });
  assert.equal(other.status, 403);
  other.socket.destroy();
  const same = await rawSocket(web.url, { origin: `http://${u.host}` });
  assert.equal(same.status, 101);
  assert.ok(same.acceptOk);
  same.socket.destroy();
});

test("bound to loopback, the machine's other addresses get no connection", { timeout: kTestTimeout }, async (t) => {
  const others = Object.values(networkInterfaces()).flat().filter((a) => !a.internal && a.family === "IPv4");
  if (others.length === 0) return t.skip("this machine has no address but loopback");
  const port = Number(new URL(web.url).port);
  for (const a of others) {
    const error = await new Promise((resolve) => {
      const s = net.createConnection({ host: a.address, port, timeout: kWait });
      s.on("connect", () => { s.destroy(); resolve(null); });
      s.on("error", resolve);
      s.on("timeout", () => { s.destroy(); resolve(new Error("timeout")); });
    });
    assert.ok(error, `${a.address}:${port} took a connection`);
    assert.equal(error.code, "ECONNREFUSED", `${a.address}: ${error.message}`);
  }
});

test("a malformed frame, an oversized message and a flood of input leave the program running", { timeout: kTestTimeout }, async () => {
  const broken = [
    clientFrame(0x1, Buffer.from('{"t":"ack"}'), { masked: false }),  // clients must mask
    clientFrame(0x3, Buffer.from("x")),                              // a reserved opcode
    Buffer.from([0xf1, 0x80, 0, 0, 0, 0]),                           // reserved bits set
    clientFrame(0x9, Buffer.alloc(200)),                             // a ping longer than 125 bytes
    clientFrame(0x1, Buffer.from([0xc3, 0x28])),                     // text that is not UTF-8
    clientFrame(0x1, Buffer.alloc(0), { length: 1 << 30 }),          // a gigabyte announced
    clientFrame(0x1, Buffer.alloc(64 * 1024, 0x20)),                 // 64 KiB sent
  ];
  for (const frame of broken) {
    const { socket, status } = await rawSocket(web.url);
    assert.equal(status, 101);
    socket.write(frame);
    await closed(socket);
    socket.destroy();
    await stillAnswers();
  }

  // A flood: thousands of moves, presses, keys and bad messages at once.
  const { socket, status } = await rawSocket(web.url);
  assert.equal(status, 101);
  const flood = [];
  for (let i = 0; i < 20000; ++i) {
    const kind = i % 5;
    const m = kind === 0 ? { t: "down", x: i % 1024, y: 10, b: 1 } : kind === 1 ? { t: "up", x: i % 1024, y: 10, b: 1 }
            : kind === 2 ? { t: "key", key: "x" } : kind === 3 ? { t: "nonsense" } : { t: "move", x: i % 1024, y: i % 768 };
    flood.push(clientFrame(0x1, Buffer.from(JSON.stringify(m))));
  }
  socket.write(Buffer.concat(flood));
  socket.resume();
  await ok(web, { cmd: "idle", timeout_ms: kWait });
  const windows = await ok(web, { cmd: "windows" });
  assert.equal(windows.windows.length, 2);
  socket.destroy();
  await stillAnswers();
});

test("the URL is printed once, on one line, with the port chosen", { timeout: kTestTimeout }, async () => {
  const lines = web.stderr.split("\n").filter((l) => l.includes("pm: display"));
  assert.equal(lines.length, 1, web.stderr);
  assert.match(lines[0], /^pm: display: web, open http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32} in a browser$/);
});

test("without PM_DISPLAY the layer picks web where X does not work, and says so in one line", { timeout: kTestTimeout }, async () => {
  for (const [env, reason] of [[{ DISPLAY: "" }, /\(DISPLAY is not set\)$/],
                               [{ DISPLAY: ":99999" }, /\(no X display: .*:99999.*\)$/]]) {
    const p = await start({ display: null, env });
    try {
      const lines = p.stderr.split("\n").filter((l) => l.startsWith("pm:"));
      assert.equal(lines.length, 1, p.stderr);
      assert.match(lines[0], /^pm: display: web, open http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32} in a browser /);
      assert.match(lines[0], reason);
    } finally {
      await p.stop();
    }
  }
});

test("a port that is taken gives way to the next free one, which is printed", { timeout: kTestTimeout }, async () => {
  const holder = net.createServer();
  await new Promise((resolve) => holder.listen(0, "127.0.0.1", resolve));
  const taken = holder.address().port;
  const p = await start({ env: { PM_WEB_PORT: String(taken) } });
  try {
    const port = Number(new URL(p.url).port);
    assert.ok(port > taken && port <= taken + 100, `${port} after ${taken}`);
    const { socket, status } = await rawSocket(p.url);
    assert.equal(status, 101);
    socket.destroy();
  } finally {
    holder.close();
    await p.stop();
  }
});

test("a bad PM_WEB_PORT or PM_WEB_ADDRESS ends the program's start with the reason", { timeout: kTestTimeout }, async () => {
  for (const [env, why] of [[{ PM_WEB_PORT: "65536" }, /PM_WEB_PORT='65536' is not a port number/],
                            [{ PM_WEB_PORT: "80a" }, /PM_WEB_PORT='80a'/],
                            [{ PM_WEB_ADDRESS: "nowhere" }, /PM_WEB_ADDRESS='nowhere' is not an IP address/]]) {
    const p = await start({ env, expectFailure: true });
    try {
      const { code } = await p.exited;
      assert.equal(code, 1, "a program that could not start says so in its exit status");
      assert.match(p.stderr, why);
      assert.match(p.stderr, /WinInitialize failed!/);
    } finally {
      await p.stop();
    }
  }
});
