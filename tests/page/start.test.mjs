// Start-up, the setup screen, unlocking and locking, and the content security policy.
import assert from "node:assert/strict";

import { LIMIT, load, openApp, PIN, test } from "./support/harness.mjs";

const XSS = `<img src=x onerror="window.__xss=1">Grace & "Hope" <b>Chapel</b>`;

test("opened without the desktop bridge, the page shows the warning banner with the error text", LIMIT, async () => {
  const app = await openApp({ bridge: false });
  try {
    await load(app);
    const banner = app.page.locator("#app > .banner.warn");
    await banner.waitFor();
    const text = await banner.textContent();
    assert.match(text, /back end is unavailable/);
    assert.match(text, /window\.__AMBERWICKFOLD__\.invoke is not available/);
    assert.equal(await app.page.locator("#app form").count(), 0);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

test("entry document: one module script and one stylesheet, root div#app, English", LIMIT, async () => {
  const app = await openApp();
  try {
    await load(app);
    const doc = await app.page.evaluate(() => ({
      lang: document.documentElement.lang,
      title: document.title,
      charset: document.characterSet,
      viewport: document.querySelector('meta[name="viewport"]').content,
      scripts: [...document.scripts].map((s) => [s.type, s.hasAttribute("crossorigin"), new URL(s.src).pathname]),
      links: [...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => [
        l.hasAttribute("crossorigin"),
        new URL(l.href).pathname,
      ]),
      root: document.getElementById("app").tagName,
      bodyChildren: document.body.children.length,
      rootColour: getComputedStyle(document.documentElement).backgroundColor,
    }));
    assert.deepEqual(doc, {
      lang: "en",
      title: "Amberwickfold Desktop",
      charset: "UTF-8",
      viewport: "width=device-width, initial-scale=1.0",
      scripts: [["module", true, "/assets/app.js"]],
      links: [[true, "/assets/app.css"]],
      root: "DIV",
      bodyChildren: 1,
      rootColour: "rgb(246, 244, 239)",
    });
  } finally {
    await app.close();
  }
});

test("setup screen asks only for the bootstrap state; an inline script is blocked by the policy", LIMIT, async () => {
  const app = await openApp();
  try {
    await load(app);
    const page = app.page;
    await page.locator("#setup-form.card").waitFor();
    assert.equal(await page.locator(".shell h1").textContent(), "Amberwickfold Desktop");
    assert.equal(
      await page.locator(".shell p.muted").textContent(),
      "First launch — works offline. Set up your local church profile.",
    );
    const name = page.getByLabel("Church name");
    const pin = page.getByLabel("Admin PIN (6+ chars)");
    assert.equal(await name.getAttribute("name"), "name");
    assert.equal(await name.getAttribute("required"), "");
    assert.equal(await pin.getAttribute("type"), "password");
    assert.equal(await pin.getAttribute("minlength"), "6");
    assert.equal(await page.locator("#setup-form button[type=submit]").textContent(), "Create local profile");
    assert.deepEqual(app.callsSince(0), ["get_bootstrap_state"]);

    const blocked = await page.evaluate(async () => {
      const violations = [];
      let reported;
      const bothReported = new Promise((resolve) => (reported = resolve));
      document.addEventListener("securitypolicyviolation", (e) => {
        violations.push(e.violatedDirective);
        if (violations.length === 2) reported();
      });
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true;";
      document.head.append(script);
      const img = document.createElement("img");
      img.setAttribute("onerror", "window.__handlerRan = true;");
      // The attribute's handler, run or refused, comes before this listener.
      const failed = new Promise((resolve) => img.addEventListener("error", resolve));
      img.src = "/missing.png";
      document.body.append(img);
      await failed;
      // A script or handler that ran reports no violation: the checks below then say which.
      if (!window.__inlineRan && !window.__handlerRan) await bothReported;
      return { inline: window.__inlineRan, handler: window.__handlerRan, violations };
    });
    assert.equal(blocked.inline, undefined);
    assert.equal(blocked.handler, undefined);
    assert.ok(blocked.violations.some((d) => d.startsWith("script-src")), JSON.stringify(blocked.violations));
  } finally {
    await app.close();
  }
});

test("setting up the church: refusal shown in an alert, then the main screen with the name as text", LIMIT, async (t) => {
  const app = await openApp();
  try {
    await load(app);
    const page = app.page;
    // The browser's own minimum length check is bypassed so that the back end's refusal shows.
    await page.getByLabel("Church name").fill(XSS);
    await page.getByLabel("Admin PIN (6+ chars)").evaluate((i) => i.removeAttribute("minlength"));
    await page.getByLabel("Admin PIN (6+ chars)").fill("12345");
    let dialogs = await app.act([true], () => page.getByRole("button", { name: "Create local profile" }).click());
    assert.equal(dialogs.length, 1);
    assert.equal(dialogs[0].type, "alert");
    assert.equal((await app.host.call("get_bootstrap_state")).church_configured, false);
    assert.match(dialogs[0].message, /PIN/);

    await page.getByLabel("Admin PIN (6+ chars)").fill(PIN);
    const n = app.calls.length;
    dialogs = await app.act([], () => page.getByRole("button", { name: "Create local profile" }).click());
    assert.deepEqual(dialogs, []);
    assert.deepEqual(app.calls[n], { command: "setup_church", args: { name: XSS, admin_pin: PIN } });
    assert.deepEqual(app.callsSince(n + 1).slice(0, 5), [
      "get_bootstrap_state",
      "list_members",
      "list_contributions",
      "pledge_balances",
      "list_funds",
    ]);
    assert.deepEqual(app.calls[n + 3].args, { limit: 100 });
    assert.equal(await page.locator("header.top h1").textContent(), XSS);
    assert.equal(await page.locator("header.top img").count(), 0);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    assert.equal(await page.locator("header.top p.muted").first().textContent(), "Local SQLite · Locked");
    assert.equal(
      await page.locator("header.top p.muted").nth(1).textContent(),
      `Database: ${app.dbPath}`,
    );
    const tabs = await page.locator("nav.tabs button").evaluateAll((bs) =>
      bs.map((b) => [b.dataset.tab, b.textContent, b.classList.contains("active")]),
    );
    assert.deepEqual(tabs, [
      ["giving", "Giving", true],
      ["people", "People", false],
      ["pledges", "Pledges", false],
      ["reports", "Reports", false],
      ["backup", "Backup", false],
    ]);
  } finally {
    await app.close();
  }
});

test("unlock through the masked prompt, lock again; cancelled or empty entries send nothing", LIMIT, async (t) => {
  const app = await openApp();
  try {
    await app.host.call("setup_church", { name: "Grace Chapel", admin_pin: PIN });
    await load(app);
    const page = app.page;
    const unlock = page.locator("#unlock-btn");
    assert.equal(await unlock.textContent(), "Unlock");

    for (const entry of [null, ""]) {
      const n = app.calls.length;
      await unlock.click();
      await app.masked("Admin PIN", entry);
      await app.idle();
      await page.locator("dialog").waitFor({ state: "detached" });
      assert.deepEqual(app.callsSince(n), []);
    }

    // While the prompt is open the page behind it takes no click, Tab and Shift+Tab go round the
    // prompt's own controls, and Escape cancels it.
    {
      const n = app.calls.length;
      await unlock.click();
      const prompt = page.locator("dialog.masked-prompt[open]");
      await prompt.waitFor();
      const focused = () => page.evaluate(() => document.activeElement.textContent || document.activeElement.name);
      assert.equal(await focused(), "secret");
      await page.mouse.click(5, 5);
      await page.locator('nav.tabs button[data-tab="people"]').click({ force: true });
      assert.equal(await page.locator("nav.tabs button.active").textContent(), "Giving");
      assert.equal(await focused(), "secret");
      const round = [];
      for (const key of ["Tab", "Tab", "Tab", "Shift+Tab"]) {
        await page.keyboard.press(key);
        round.push(await focused());
      }
      assert.deepEqual(round, ["OK", "Cancel", "secret", "Cancel"]);
      await page.keyboard.press("Escape");
      await page.locator("dialog").waitFor({ state: "detached" });
      await app.idle();
      assert.deepEqual(app.callsSince(n), []);
    }

    let n = app.calls.length;
    app.answers.push(true);
    await unlock.click();
    await app.masked("Admin PIN", "wrong-pin");
    await app.idle();
    assert.deepEqual(app.calls[n], { command: "unlock_session", args: { admin_pin: "wrong-pin" } });
    assert.equal(app.dialogs.at(-1).type, "alert");
    assert.ok(app.dialogs.at(-1).message.length > 0);
    assert.equal((await app.host.call("get_bootstrap_state")).session_unlocked, false);

    // The prompt stays until the page is drawn for the unlocked session, the Giving panel's last
    // call answered.
    n = app.calls.length;
    await unlock.click();
    const release = app.hold("list_funds");
    await app.masked("Admin PIN", PIN);
    await page.locator("#lock-btn").waitFor();
    assert.equal(await page.locator("dialog.masked-prompt[open]").count(), 1);
    release();
    await app.idle();
    await page.locator("dialog").waitFor({ state: "detached" });
    assert.deepEqual(app.calls[n], { command: "unlock_session", args: { admin_pin: PIN } });
    assert.equal(await page.locator("header.top p.muted").first().textContent(), "Local SQLite · Unlocked");
    assert.equal((await app.host.call("get_bootstrap_state")).session_unlocked, true);

    n = app.calls.length;
    await page.locator("#lock-btn").click();
    await app.idle();
    assert.deepEqual(app.callsSince(n).slice(0, 2), ["lock_session", "get_bootstrap_state"]);
    await page.locator("#unlock-btn").waitFor();
    assert.equal((await app.host.call("get_bootstrap_state")).session_unlocked, false);
  } finally {
    await app.close();
  }
});

test("failures: of the first reload in the banner, of a panel's calls in an alert", LIMIT, async (t) => {
  for (const [command, where] of [
    ["list_members", "banner"],
    ["list_contributions", "banner"],
    ["pledge_balances", "alert"],
    ["list_funds", "alert"],
  ]) {
    const app = await openApp({ faults: { [command]: `disk I/O error (${command})` } });
    try {
      await app.host.call("setup_church", { name: "Grace Chapel", admin_pin: PIN });
      await load(app);
      const banner = app.page.locator("#app > .banner.warn");
      if (where === "banner") {
        assert.match(await banner.textContent(), new RegExp(`unavailable.*disk I/O error \\(${command}\\)$`));
        assert.deepEqual(app.dialogs, []);
      } else {
        assert.equal(await banner.count(), 0);
        assert.equal(await app.page.locator("header.top h1").textContent(), "Grace Chapel");
        assert.deepEqual(app.dialogs.map((d) => [d.type, d.message]), [["alert", `disk I/O error (${command})`]]);
      }
    } finally {
      await app.close();
    }
  }
});

test("a Giving draw failing after an unlock: the panel of the locked state is not left behind", LIMIT, async (t) => {
  for (const [command, cards] of [
    ["pledge_balances", []],
    ["list_funds", ["Record offering", "History"]],
  ]) {
    const app = await openApp();
    try {
      await app.host.call("setup_church", { name: "Grace Chapel", admin_pin: PIN });
      await app.host.call("unlock_session", { admin_pin: PIN });
      await app.host.call("create_member", { first_name: "Ada", last_name: "Lovelace" });
      await app.host.call("lock_session");
      await load(app);
      const panel = app.page.locator("#panel");
      assert.equal(await panel.locator(".banner.warn").count(), 1);
      app.faults[command] = `disk I/O error (${command})`;
      app.answers.push(true);
      await app.page.locator("#unlock-btn").click();
      await app.masked("Admin PIN", PIN);
      await app.idle();
      assert.deepEqual(app.dialogs.map((d) => [d.type, d.message]), [["alert", `disk I/O error (${command})`]]);
      assert.equal(await app.page.locator("header.top p.muted").first().textContent(), "Local SQLite · Unlocked");
      assert.equal(await panel.locator(".banner.warn").count(), 0);
      assert.deepEqual(await panel.locator(".card h2").allTextContents(), cards);
      if (cards.length) assert.equal(await panel.getByRole("button", { name: "Save offering" }).isDisabled(), false);
    } finally {
      await app.close();
    }
  }
});
