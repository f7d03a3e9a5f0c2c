// The page as a treasurer meets it in the 960×640 window: the web-edition preview painted and in
// view before its questions, long names kept inside the forms, whole history columns beside a long
// name, record values direction-isolated, the header after a failed reload, dates on one line. A
// test that fails leaves a screenshot of each screen it checked.
import assert from "node:assert/strict";

import { LIMIT, loadConfigured, openApp, screenshot, test } from "./support/harness.mjs";

const WINDOW = { width: 960, height: 640 };
const LARGE_WINDOW = { width: 1280, height: 800 };
const year = new Date().getFullYear();

// What each panel shows once it is drawn (waiting for the page to settle after it covers a call
// still out).
const DRAWN = {
  giving: "#panel .card h2 >> text=History",
  people: "#member-form",
  pledges: "#pledge-form",
  reports: "#panel .card h2 >> text=Audit trail (recent)",
  backup: "#export-backup",
};

async function drawn(app, key) {
  await app.page.locator(DRAWN[key]).first().waitFor();
  await app.idle();
}

async function tab(app, key) {
  await app.page.locator(`nav.tabs button[data-tab="${key}"]`).click();
  await drawn(app, key);
}

function chooseFile(app, id, name, text) {
  return app.page.locator(`#${id}`).setInputFiles({ name, mimeType: "application/json", buffer: Buffer.from(text) });
}

// A web-edition file with one person, one fund and one gift this year, plus a pledge.
function onlineFile({ org, church, first, last, fund, label }) {
  return JSON.stringify({
    id: org,
    name: church,
    people: [{ id: `${org}-p`, firstName: first, lastName: last }],
    funds: [{ id: `${org}-f`, name: fund }],
    givingCategories: [{ id: `${org}-c`, fundId: `${org}-f` }],
    contributionBatches: [
      { date: `${year}-03-01T09:00:00Z`, contributions: [{ id: `${org}-g`, personId: `${org}-p`, categoryId: `${org}-c`, amountCents: 2500 }] },
    ],
    pledges: [{ id: `${org}-pl`, personId: `${org}-p`, categoryId: `${org}-c`, amountCents: 10000, notes: label }],
  });
}

// A church holding that file's records, plus one gift recorded here (so the audit trail has a row),
// opened in the treasurer's window size.
async function church(app, file) {
  await loadConfigured(app);
  await app.page.setViewportSize(WINDOW);
  await app.host.call("import_online_backup", { backup_json: file, replace: false });
  const [member] = await app.host.call("list_members");
  await app.host.call("record_contribution", {
    member_id: member.id,
    fund_id: "fund_tithe",
    amount_cents: 1000,
    gift_date: `${year}-03-02`,
    method: "CASH",
  });
  await app.page.reload();
  await drawn(app, "giving");
  return member;
}

// Words adding up to 200 characters, as a long compound name would.
const LONG_LAST = Array.from({ length: 8 }, (_, i) => `Wolfeschlegelsteinhausen${i}`).join(" ").slice(0, 200);
// A long last name with spaces to break at, and one without.
const LONG_LAST_NAMES = [
  ["spaced", LONG_LAST],
  ["unbroken", "W".repeat(200)],
];

test("web-edition file: each question is asked with the current file's preview painted and in view", LIMIT, async (t) => {
  const app = await openApp();
  try {
    const { page, host } = app;
    // Records, for every confirm(), the preview text of the last frame that finished rendering and
    // the text the element holds: a frame's callbacks see what that frame paints, and once the task
    // that ran them is over the frame is drawn. A native dialog blocks rendering, so what was painted
    // before it is what the user sees behind it.
    // With the text goes whether the preview was in view: its top on screen, and of it as much as
    // fits in half the window.
    await page.addInitScript(() => {
      const preview = () => document.getElementById("online-preview");
      const text = () => preview()?.textContent ?? null;
      const inView = () => {
        const box = preview()?.getBoundingClientRect();
        if (!box) return false;
        const shown = Math.min(box.bottom, window.innerHeight) - Math.max(box.top, 0);
        return box.top >= 0 && shown >= Math.min(box.height, window.innerHeight / 2);
      };
      let painted = null;
      const frame = () => {
        const seen = { text: text(), inView: inView() };
        setTimeout(() => (painted = seen), 0);
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
      const ask = window.confirm.bind(window);
      window.__awfAsked = [];
      window.confirm = (message) => {
        window.__awfAsked.push({ message, painted, current: text() });
        return ask(message);
      };
    });
    await loadConfigured(app);
    await page.setViewportSize(WINDOW);
    await tab(app, "backup");

    const first = onlineFile({ org: "org-a", church: "First Online", first: "Ann", last: "Able", fund: "A fund", label: "A" });
    const other = onlineFile({ org: "org-b", church: "Other Online", first: "Ben", last: "Baker", fund: "B fund", label: "B" });
    const shown = async (file) => JSON.stringify(await host.call("preview_online_import", { backup_json: file }), null, 2);
    const askImport = (church) => `Import 1 people and 1 gifts from ${church}?`;
    const askDuplicate = "This backup was imported before. Replace existing data?";

    // Each step: the file chosen, the answers, and the questions with the preview they must show.
    // The last step follows another file's preview, so a stale preview would show the wrong file.
    const steps = [
      { file: first, answers: [true, true], asked: [askImport("First Online")], before: () => shown(first) },
      { file: other, answers: [false], asked: [askImport("Other Online")], before: () => shown(other) },
      { file: first, answers: [true, false], asked: [askDuplicate, askImport("First Online")], before: () => shown(first) },
    ];
    for (const [i, step] of steps.entries()) {
      const expected = await step.before();
      await page.evaluate(() => (window.__awfAsked.length = 0));
      await app.act(step.answers, () => chooseFile(app, "import-online", `step${i}.json`, step.file));
      if (i === 0) await page.locator("#give-form").waitFor();
      const asked = await page.evaluate(() => window.__awfAsked);
      assert.deepEqual(
        asked,
        step.asked.map((message) => ({ message, painted: { text: expected, inView: true }, current: expected })),
        `step ${i}`,
      );
      if (i === 0) await tab(app, "backup");
    }
    assert.equal(JSON.parse(await page.locator("#online-preview").textContent()).duplicate, true);
    await screenshot(app, "preview-before-question");
  } finally {
    await app.close();
  }
});

test("200-character names shorten inside their select; Save offering and Save pledge stay in the window", LIMIT, async (t) => {
  for (const [kind, last] of LONG_LAST_NAMES) {
    const app = await openApp();
    try {
      const fund = `Capital ${last}`.slice(0, 200);
      await church(app, onlineFile({ org: `org-${kind}`, church: "Long", first: "Maximiliana", last, fund, label: last }));
      for (const [key, formId, button] of [
        ["giving", "give-form", "Save offering"],
        ["pledges", "pledge-form", "Save pledge"],
      ]) {
        await tab(app, key);
        const form = app.page.locator(`#${formId}`);
        const layout = await form.evaluate((f, caption) => {
          const box = (e) => e.getBoundingClientRect().toJSON();
          const save = [...f.querySelectorAll("button")].find((b) => b.textContent === caption);
          return {
            card: box(f.closest(".card")),
            fields: [...f.querySelectorAll("select, input, button")].map((e) => [e.name || e.textContent, box(e)]),
            save: box(save),
            scrollWidth: document.scrollingElement.scrollWidth,
            clientWidth: document.scrollingElement.clientWidth,
          };
        }, button);
        const where = `${kind} name, ${key}`;
        for (const [name, box] of layout.fields) {
          assert.ok(box.left >= layout.card.left && box.right <= layout.card.right, `${where}: ${name} leaves its card`);
        }
        assert.ok(layout.save.right <= WINDOW.width, `${where}: ${button} is off-screen`);
        assert.ok(layout.scrollWidth <= layout.clientWidth, `${where}: the page scrolls sideways`);
        await screenshot(app, `long-name-${kind}-${key}`);
      }
      // Where the name is shown as text, it breaks rather than widen the page.
      for (const key of ["people", "reports"]) {
        await tab(app, key);
        const [scrollWidth, clientWidth] = await app.page.evaluate(() => [
          document.scrollingElement.scrollWidth,
          document.scrollingElement.clientWidth,
        ]);
        assert.ok(scrollWidth <= clientWidth, `${kind} name, ${key}: the page scrolls sideways`);
      }
    } finally {
      await app.close();
    }
  }
});

// For each history row: the cells' words that are drawn across more than one line, and whether
// Correct and Void stand on one line.
function historyLayout(page) {
  return page.locator("#panel table tbody tr").evaluateAll((trs) =>
    trs.map((tr) => {
      const broken = [];
      for (const cell of tr.cells) {
        const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          for (const match of node.data.matchAll(/\S+/g)) {
            const range = document.createRange();
            range.setStart(node, match.index);
            range.setEnd(node, match.index + match[0].length);
            const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
            if (lines.size > 1) broken.push(`${cell.cellIndex}:${match[0]}`);
          }
        }
      }
      const buttons = [...tr.cells[5].querySelectorAll("button")].map((b) => Math.round(b.getBoundingClientRect().top));
      return { broken, actions: buttons.length, sideBySide: new Set(buttons).size === 1 };
    }),
  );
}

test("history beside a long member name: whole words in the other columns, Correct and Void side by side", LIMIT, async (t) => {
  for (const [kind, last] of LONG_LAST_NAMES) {
    const app = await openApp();
    try {
      const file = onlineFile({ org: `org-h-${kind}`, church: "History", first: "Maximiliana", last, fund: "Organ Restoration Appeal", label: "L" });
      await church(app, file);
      for (const size of [LARGE_WINDOW, WINDOW]) {
        await app.page.setViewportSize(size);
        const where = `${kind} name at ${size.width}×${size.height}`;
        const rows = await historyLayout(app.page);
        assert.equal(rows.length, 2, where);
        // Only the member's own name may break inside a word, and only where it has no room.
        const broken = rows.flatMap((r) => r.broken).filter((w) => !w.startsWith("1:"));
        assert.deepEqual(broken, [], `${where}: words broken across lines`);
        assert.deepEqual(rows.map((r) => [r.actions, r.sideBySide]), [[2, true], [2, true]], `${where}: Correct and Void`);
        const [scrollWidth, clientWidth] = await app.page.evaluate(() => [
          document.scrollingElement.scrollWidth,
          document.scrollingElement.clientWidth,
        ]);
        assert.ok(scrollWidth <= clientWidth, `${where}: the page scrolls sideways`);
        await screenshot(app, `history-${kind}-${size.width}x${size.height}`);
      }
    } finally {
      await app.close();
    }
  }
});

// The texts of the inline direction-isolated elements inside each element matched, in order.
// Blocks such as cells and list items isolate their whole content already; what matters is that
// each value is isolated on its own, apart from the text around it.
function isolatedTexts(locator) {
  return locator.evaluateAll((nodes) =>
    nodes.map((node) =>
      [...node.querySelectorAll("*")]
        .filter((e) => {
          const style = getComputedStyle(e);
          return style.display === "inline" && ["isolate", "isolate-override", "plaintext"].includes(style.unicodeBidi);
        })
        .map((e) => e.textContent),
    ),
  );
}

test("record values are direction-isolated in History, People, Pledges and Reports", LIMIT, async (t) => {
  const app = await openApp();
  try {
    const { page, host } = app;
    const RLO = "\u202E";
    const member = await church(
      app,
      onlineFile({ org: "org-rlo", church: "Bidi", first: "Ada", last: `${RLO}evil`, fund: `${RLO}Roof fund`, label: `${RLO}roof` }),
    );
    const panel = page.locator("#panel");

    const gifts = await host.call("list_contributions", { limit: 100 });
    assert.deepEqual(
      await isolatedTexts(panel.locator("table tbody tr")),
      gifts.map((g) => [g.gift_date, g.member_name, g.fund_name, g.status]),
    );
    await screenshot(app, "bidi-history");

    await tab(app, "people");
    assert.deepEqual(await isolatedTexts(panel.locator("li")), [[member.last_name, member.first_name]]);
    // Drawn, the rest of the line still reads left to right after the name.
    const order = await panel.locator("li").evaluate((li) => {
      const right = (text) => {
        const node = [...li.querySelectorAll("*"), li]
          .flatMap((e) => [...e.childNodes])
          .find((n) => n.nodeType === Node.TEXT_NODE && n.data.includes(text));
        const range = document.createRange();
        const at = node.data.indexOf(text);
        range.setStart(node, at);
        range.setEnd(node, at + text.length);
        return range.getBoundingClientRect();
      };
      return { name: right("evil").right, lifetime: right("lifetime").left };
    });
    assert.ok(order.lifetime > order.name, `"lifetime" is drawn left of the name: ${JSON.stringify(order)}`);
    await screenshot(app, "bidi-people");

    await tab(app, "pledges");
    const balances = await host.call("pledge_balances");
    assert.deepEqual(await isolatedTexts(panel.locator("table tbody tr")), balances.map((p) => [p.member_name, p.label]));
    await screenshot(app, "bidi-pledges");

    await tab(app, "reports");
    const summary = await host.call("financial_summary", { from_date: `${year}-01-01`, to_date: `${year}-12-31` });
    const statement = await host.call("member_statement", { member_id: member.id, year });
    const audit = await host.call("list_contribution_audit", { limit: 30 });
    const cards = panel.locator(".card");
    assert.deepEqual(await isolatedTexts(cards.nth(0).locator("li")), summary.fund_totals.map((f) => [f.fund_name]));
    assert.deepEqual(await isolatedTexts(cards.nth(1).locator("h2")), [[statement.member_name]]);
    assert.deepEqual(
      await isolatedTexts(cards.nth(1).locator("tbody tr")),
      statement.lines.map((l) => [l.gift_date, l.fund_name, l.status]),
    );
    // The one gift recorded here: the imported gift has no audit row.
    const recorded = gifts.find((g) => g.amount_cents === 1000);
    assert.deepEqual(
      audit.map((a) => [a.action, a.contribution_id, a.actor]),
      [["CREATE", recorded.id, "admin"]],
    );
    assert.deepEqual(
      await isolatedTexts(cards.nth(2).locator("tbody tr")),
      audit.map((a) => [a.created_at.slice(0, 19), a.action, a.contribution_id.slice(0, 8), a.actor]),
    );
    await screenshot(app, "bidi-reports");
  } finally {
    await app.close();
  }
});

test("after Lock or Unlock succeeds and the reload fails, the header shows what the command reported", LIMIT, async (t) => {
  const cases = [
    { action: "lock", start: true, shows: "Locked", button: "#unlock-btn" },
    { action: "unlock", start: false, shows: "Unlocked", button: "#lock-btn" },
  ];
  for (const { action, start, shows, button } of cases) {
    const app = await openApp();
    try {
      const { page, host } = app;
      await loadConfigured(app);
      if (!start) {
        await host.call("lock_session");
        await page.reload();
        await drawn(app, "giving");
      }
      await page.setViewportSize(WINDOW);
      const failure = "Database lock error.";
      app.faults.get_bootstrap_state = failure;
      const n = app.calls.length;
      const dialogs = await app.act([], async () => {
        await page.locator(start ? "#lock-btn" : "#unlock-btn").click();
        if (!start) await app.masked("Admin PIN", "123456");
      });
      assert.deepEqual(app.callsSince(n).slice(0, 2), [`${action}_session`, "get_bootstrap_state"]);
      assert.deepEqual(dialogs.map((d) => [d.type, d.message]), [["alert", failure]]);
      assert.equal((await host.call("get_bootstrap_state")).session_unlocked, !start);
      assert.equal(await page.locator("header.top p.muted").first().textContent(), `Local SQLite · ${shows}`);
      assert.equal(await page.locator(button).count(), 1);
      await screenshot(app, `header-after-${action}`);
    } finally {
      await app.close();
    }
  }
});

test("dates stay on one line in History and in the statement", LIMIT, async (t) => {
  const app = await openApp();
  try {
    const { page } = app;
    await church(app, onlineFile({ org: "org-d", church: "Dates", first: "Ada", last: LONG_LAST, fund: `Fund ${LONG_LAST}`, label: "L" }));
    // The number of lines each date cell's text takes.
    const lines = (rows) =>
      rows.evaluateAll((trs) =>
        trs.map((tr) => {
          const range = document.createRange();
          range.selectNodeContents(tr.cells[0]);
          return [tr.cells[0].textContent, new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size];
        }),
      );
    const panel = page.locator("#panel");
    const history = await lines(panel.locator("table tbody tr"));
    await screenshot(app, "dates-history");
    await tab(app, "reports");
    const statement = await lines(panel.locator(".card").nth(1).locator("tbody tr"));
    await screenshot(app, "dates-statement");
    assert.equal(history.length, 2);
    assert.equal(statement.length, 2);
    assert.deepEqual({ history, statement }, {
      history: history.map(([date]) => [date, 1]),
      statement: statement.map(([date]) => [date, 1]),
    });
  } finally {
    await app.close();
  }
});
