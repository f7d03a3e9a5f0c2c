// Test harness for the embedded page: serves the program's own decoded asset bytes on a fake
// origin with the program's content security policy, and forwards the page's invoke bridge to
// tools/bridge-host on a fresh database.
import { execFileSync, spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { test as nodeTest } from "node:test";
import { fileURLToPath } from "node:url";

import { chromium } from "playwright-core";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
export const buildDir = path.resolve(process.env.AWF_BUILD_DIR ?? path.join(repoRoot, "build/release"));
const bridgeHostBin = path.join(buildDir, "tools/bridge-host");
const dumpAssetsBin = path.join(buildDir, "tools/dump-assets");
const chromiumBin = process.env.AWF_CHROMIUM ?? "/usr/bin/chromium";

// No page test may hang the run.
export const LIMIT = { timeout: 120_000 };

export const ORIGIN = "https://app.test";
// The policy as the program's source states it, so the page runs under exactly that policy.
export const CSP = (() => {
  const source = fs.readFileSync(path.join(repoRoot, "src/shell/content_security_policy.hpp"), "utf8");
  const literal = /kContentSecurityPolicy\s*=\s*"([^"]*)"/.exec(source);
  if (!literal) throw new Error("no kContentSecurityPolicy literal in src/shell/content_security_policy.hpp");
  return literal[1];
})();
const MIME = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

export function tempDir(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

let assetsDir = null;
function dumpedAssets() {
  if (!assetsDir) {
    assetsDir = tempDir("awf-assets-");
    // One copy per test process, gone with it.
    process.on("exit", () => fs.rmSync(assetsDir, { recursive: true, force: true }));
    execFileSync(dumpAssetsBin, [assetsDir]);
  }
  return assetsDir;
}

// One bridge-host child: one JSON request per line in, one answer per line out, in order.
export class BridgeHost {
  constructor(dbPath) {
    this.waiting = [];
    this.child = spawn(bridgeHostBin, [dbPath], { stdio: ["pipe", "pipe", "pipe"] });
    this.stderr = "";
    this.child.stderr.on("data", (chunk) => (this.stderr += chunk));
    readline.createInterface({ input: this.child.stdout }).on("line", (line) => {
      const next = this.waiting.shift();
      if (next) next.resolve(JSON.parse(line));
    });
    this.dead = null;
    const fail = (why) => {
      this.dead = new Error(`bridge-host ${why}: ${this.stderr}`);
      for (const w of this.waiting.splice(0)) w.reject(this.dead);
    };
    this.exited = new Promise((resolve) => {
      this.child.on("exit", (code) => {
        fail(`exited (${code})`);
        resolve(code);
      });
      this.child.on("error", (error) => {
        fail(`failed to start (${error.message})`);
        resolve(null);
      });
    });
    this.child.stdin.on("error", () => {});
  }

  // The raw answer: {ok: value} or {error: text}.
  request(command, args = {}) {
    if (this.dead) return Promise.reject(this.dead);
    return new Promise((resolve, reject) => {
      this.waiting.push({ resolve, reject });
      this.child.stdin.write(JSON.stringify({ command, args }) + "\n");
    });
  }

  async call(command, args = {}) {
    const answer = await this.request(command, args);
    if ("error" in answer) throw new Error(answer.error);
    return answer.ok;
  }

  async close() {
    if (!this.dead) this.child.stdin.end();
    await this.exited;
  }
}

// Evidence of each page, saved when it closes: a screenshot, bridge-host's standard error, the
// page's script errors and its last bridge calls. A test run through `test` below keeps them
// only when it fails, and names them in its failure.
const artifactsRoot = path.join(buildDir, "test-artifacts", "page");
let running = null; // { name, evidence: [folders] } of the test in progress
let closed = 0;

function slug(text) {
  return text.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-|-$/g, "").slice(0, 60);
}

async function saveEvidence(app) {
  const dir = path.join(artifactsRoot, `${slug(running?.name ?? "page")}-${process.pid}-${++closed}`);
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  try {
    await app.page.screenshot({ path: path.join(dir, "screenshot.png"), fullPage: true, timeout: 10000 });
  } catch (error) {
    fs.writeFileSync(path.join(dir, "screenshot-failed.txt"), `${error}\n`);
  }
  fs.writeFileSync(path.join(dir, "bridge-host.stderr.txt"), app.host.stderr);
  fs.writeFileSync(path.join(dir, "page-errors.txt"), app.errors.join("\n"));
  fs.writeFileSync(path.join(dir, "last-bridge-calls.json"), JSON.stringify(app.calls.slice(-20), null, 2));
  running?.evidence.push(dir);
}

// A screenshot of the page as it is now, kept with the running test's evidence: named in its
// failure, removed when it passes.
export async function screenshot(app, name) {
  const dir = path.join(artifactsRoot, `${slug(running?.name ?? "page")}-${process.pid}-screens`);
  fs.mkdirSync(dir, { recursive: true });
  if (running && !running.evidence.includes(dir)) running.evidence.push(dir);
  await app.page.screenshot({ path: path.join(dir, `${name}.png`), fullPage: true });
}

// node:test's test, keeping the evidence of the pages it opened when it fails.
export function test(name, options, fn) {
  return nodeTest(name, options, async (t) => {
    running = { name, evidence: [] };
    try {
      await fn(t);
      for (const dir of running.evidence) fs.rmSync(dir, { recursive: true, force: true });
    } catch (error) {
      if (error instanceof Error && running.evidence.length) {
        const files = running.evidence.map((dir) => `${dir}/{screenshot.png,bridge-host.stderr.txt,last-bridge-calls.json}`);
        error.message += `\n  evidence (screenshot, bridge-host stderr, last bridge calls): ${files.join(", ")}`;
      }
      throw error;
    } finally {
      running = null;
    }
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A fresh browser profile, database and page. `bridge: false` opens the page without invoke;
// `faults` maps command names to error texts answered instead of the back end's; it is kept as
// `app.faults`, so a test can make a command fail from a later point on. `app.hold(command)`
// keeps that command's calls unanswered until the function it returns is called.
export async function openApp({ bridge = true, faults = {} } = {}) {
  const dir = tempDir("awf-page-");
  const dbPath = path.join(dir, "church.sqlite");
  const host = new BridgeHost(dbPath);
  const context = await chromium.launchPersistentContext(path.join(dir, "profile"), {
    executablePath: chromiumBin,
    headless: true,
    acceptDownloads: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  const root = dumpedAssets();
  await context.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    if (url.origin !== ORIGIN) return route.abort();
    const rel = url.pathname === "/" ? "index.html" : url.pathname.slice(1);
    const file = path.join(root, rel);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) return route.fulfill({ status: 404, body: "" });
    return route.fulfill({
      status: 200,
      headers: { "content-type": MIME[path.extname(file)] ?? "application/octet-stream", "content-security-policy": CSP },
      body: fs.readFileSync(file),
    });
  });

  const app = {
    dir,
    dbPath,
    host,
    context,
    page: context.pages()[0] ?? (await context.newPage()),
    calls: [],
    dialogs: [],
    answers: [],
    errors: [],
    pending: 0,
    faults: { ...faults },
    holds: {},
  };
  const page = app.page;
  page.on("pageerror", (e) => app.errors.push(String(e)));

  // Counts the work the page still has under way: bridge calls, file reads, and the animation
  // frames and short timers its own script asks for (it awaits nothing else; a test's own frame
  // loop is not the page's work), so that a test waits until the page is done rather than for a
  // quiet time. A count drops before the continuations of what it tracks run, and those start
  // any follow-up work in the same task, so a reading of zero taken in a task of its own means
  // the page has nothing left to do.
  await page.addInitScript(() => {
    const frames = new Set();
    const timers = new Set();
    let promises = 0;
    const { setTimeout, clearTimeout, requestAnimationFrame, cancelAnimationFrame } = window;
    const byPage = () => String(new Error().stack).includes(`${location.origin}/assets/`);
    window.__awfTrack = (promise) => {
      promises++;
      return promise.finally(() => promises--);
    };
    // A timer of seconds (the page's late clean-ups) is not work a step waits for.
    window.setTimeout = (handler, delay = 0, ...rest) => {
      if (typeof handler !== "function" || delay > 5000 || !byPage()) return setTimeout(handler, delay, ...rest);
      const id = setTimeout(() => {
        timers.delete(id);
        handler(...rest);
      }, delay);
      timers.add(id);
      return id;
    };
    window.clearTimeout = (id) => {
      timers.delete(id);
      clearTimeout(id);
    };
    window.requestAnimationFrame = (callback) => {
      if (!byPage()) return requestAnimationFrame(callback);
      const id = requestAnimationFrame((time) => {
        frames.delete(id);
        callback(time);
      });
      frames.add(id);
      return id;
    };
    window.cancelAnimationFrame = (id) => {
      frames.delete(id);
      cancelAnimationFrame(id);
    };
    for (const name of ["text", "arrayBuffer"]) {
      const read = Blob.prototype[name];
      Blob.prototype[name] = function () {
        return window.__awfTrack(read.call(this));
      };
    }
    window.__awfUnderWay = () => frames.size + timers.size + promises;
  });

  if (bridge) {
    await page.exposeFunction("__awfInvoke", async (command, argsText) => {
      const args = JSON.parse(argsText);
      app.calls.push({ command, args });
      app.pending++;
      try {
        if (Object.hasOwn(app.holds, command)) await app.holds[command];
        if (Object.hasOwn(app.faults, command)) return { error: app.faults[command] };
        return await host.request(command, args);
      } finally {
        app.pending--;
      }
    });
    // Arguments cross as JSON text, as they do in the desktop shell (NaN arrives as null).
    await page.addInitScript(() => {
      // An argument given as a Blob (a chosen file) arrives as its text, as in the desktop shell.
      const texts = async (args) => {
        if (args === null || typeof args !== "object") return args;
        const sent = Array.isArray(args) ? [...args] : { ...args };
        for (const key of Object.keys(sent)) if (sent[key] instanceof Blob) sent[key] = await sent[key].text();
        return sent;
      };
      window.__AMBERWICKFOLD__ = {
        invoke: (command, args = {}) =>
          window.__awfTrack(
            texts(args)
              .then((sent) => window.__awfInvoke(command, JSON.stringify(sent)))
              .then((answer) => (Object.hasOwn(answer, "error") ? Promise.reject(answer.error) : answer.ok)),
          ),
      };
    });
  }

  // Native dialogs take their answers from app.answers in order: true accepts, a string is
  // typed into a prompt, false (or nothing queued) cancels.
  page.on("dialog", async (dialog) => {
    const answer = app.answers.length ? app.answers.shift() : false;
    app.dialogs.push({ type: dialog.type(), message: dialog.message(), defaultValue: dialog.defaultValue() });
    if (answer === false) await dialog.dismiss();
    else if (answer === true) await dialog.accept();
    else await dialog.accept(String(answer));
  });

  // Resolves once the page has settled: no bridge call is open and the page has no work under
  // way. A native dialog blocks the reading until the dialog handler below has answered it.
  app.idle = async () => {
    const deadline = Date.now() + 60000;
    while (Date.now() < deadline) {
      const seen = app.calls.length + app.dialogs.length;
      if (app.pending === 0 && (await page.evaluate(() => window.__awfUnderWay())) === 0) {
        if (app.pending === 0 && app.calls.length + app.dialogs.length === seen) return;
      }
      await sleep(20);
    }
    throw new Error("page did not settle");
  };

  // Queues answers, runs the action, waits until the page is quiet, returns the new dialogs.
  app.act = async (answers, action) => {
    const before = app.dialogs.length;
    app.answers.push(...answers);
    await action();
    await app.idle();
    return app.dialogs.slice(before);
  };

  // Answers the page's masked prompt (an in-page dialog element).
  app.masked = async (title, value) => {
    const dialog = page.locator("dialog.masked-prompt[open]");
    await dialog.getByText(title, { exact: true }).waitFor();
    if (value === null) {
      await dialog.getByRole("button", { name: "Cancel" }).click();
    } else {
      await dialog.locator("input").fill(value);
      await dialog.getByRole("button", { name: "OK" }).click();
    }
  };

  app.callsSince = (n) => app.calls.slice(n).map((c) => c.command);

  app.hold = (command) => {
    let release;
    app.holds[command] = new Promise((resolve) => (release = resolve));
    return () => {
      delete app.holds[command];
      release();
    };
  };

  app.close = async () => {
    await saveEvidence(app);
    await context.close();
    await host.close();
    fs.rmSync(dir, { recursive: true, force: true });
  };

  return app;
}

export async function load(app) {
  await app.page.goto(`${ORIGIN}/index.html`);
  await app.idle();
}

// Church set up and session unlocked directly through the back end, then the page loaded.
export const PIN = "123456";
export async function loadConfigured(app, name = "Grace Chapel") {
  await app.host.call("setup_church", { name, admin_pin: PIN });
  await app.host.call("unlock_session", { admin_pin: PIN });
  await load(app);
}
