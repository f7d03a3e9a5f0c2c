// The main screen's Giving, People, Pledges and Reports panels against the real back end.
import assert from "node:assert/strict";

import { LIMIT, load, loadConfigured, openApp, test } from "./support/harness.mjs";

const today = () => new Date().toISOString().slice(0, 10);

async function tab(app, key) {
  await app.page.locator(`nav.tabs button[data-tab="${key}"]`).click();
  await app.idle();
}

async function rows(locator) {
  return locator.locator("tbody tr").evaluateAll((trs) =>
    trs.map((tr) => [...tr.children].map((td) => td.textContent)),
  );
}

async function addMemberThroughPage(app, first, last) {
  const form = app.page.locator("#member-form");
  await form.getByLabel("First").fill(first);
  await form.getByLabel("Last").fill(last);
  return app.act([], () => form.getByRole("button", { name: "Add" }).click());
}

// Ada Lovelace and Charles Babbage, Ada with the pledge "Roof" of `target` cents.
async function adaAndCharlesWithRoofPledge(host, target) {
  await host.call("setup_church", { name: "Grace Chapel", admin_pin: "123456" });
  await host.call("unlock_session", { admin_pin: "123456" });
  for (const [first, last] of [["Ada", "Lovelace"], ["Charles", "Babbage"]]) {
    await host.call("create_member", { first_name: first, last_name: last });
  }
  const members = await host.call("list_members");
  const ada = members.find((m) => m.first_name === "Ada");
  await host.call("create_pledge", { member_id: ada.id, fund_id: "fund_tithe", label: "Roof", target_cents: target, start_date: "2020-01-01" });
  return { members, ada };
}

async function giveThroughPage(app, { member, fund, pledge, amount, method }) {
  const form = app.page.locator("#give-form");
  if (member) await form.getByLabel("Member").selectOption({ label: member });
  if (fund) await form.getByLabel("Fund").selectOption({ label: fund });
  if (pledge) await form.getByLabel("Apply to pledge (optional)").selectOption({ label: pledge });
  await form.getByLabel("Amount ($)").fill(amount);
  if (method !== undefined) await form.getByLabel("Method").fill(method);
  return app.act([], () => form.getByRole("button", { name: "Save offering" }).click());
}

test("members and gifts: add, record, correct and void through the page", LIMIT, async (t) => {
  const app = await openApp();
  try {
    await loadConfigured(app);
    const page = app.page;
    const panel = page.locator("#panel");

    // No members yet: a hint instead of the form.
    assert.equal(await panel.locator("#give-form").count(), 0);
    assert.equal(
      await panel.locator(".card p.muted").textContent(),
      "Add members on the People tab before recording gifts.",
    );

    await tab(app, "people");
    assert.deepEqual(await page.locator("nav.tabs button.active").allTextContents(), ["People"]);
    const evil = `<script>window.__xss=1</script>`;
    assert.deepEqual(await addMemberThroughPage(app, "  Ada ", "Lovelace"), []);
    await addMemberThroughPage(app, evil, `O'Brien & <i>Sons</i>`);
    const members = await app.host.call("list_members");
    assert.deepEqual(
      members.map((m) => [m.first_name, m.last_name, m.household_id, m.email, m.phone, m.active]),
      [
        ["Ada", "Lovelace", null, null, null, true],
        [evil, `O'Brien & <i>Sons</i>`, null, null, null, true],
      ],
    );
    // The People panel is drawn again after the add, while the tab bar keeps the Giving mark.
    assert.equal(await page.locator("nav.tabs button.active").textContent(), "Giving");
    assert.deepEqual(await panel.locator("#member-form").count(), 1);
    const items = await panel.locator("li").evaluateAll((lis) => lis.map((li) => li.textContent.replace(/ Edit name$/, "")));
    assert.deepEqual(items, [
      "Lovelace, Ada — lifetime $0.00",
      `O'Brien & <i>Sons</i>, ${evil} — lifetime $0.00`,
    ]);
    assert.equal(await panel.locator("li i, li script").count(), 0);

    await tab(app, "giving");
    const form = panel.locator("#give-form");
    assert.deepEqual(
      await form.getByLabel("Member").locator("option").allTextContents(),
      ["Lovelace, Ada", `O'Brien & <i>Sons</i>, ${evil}`],
    );
    assert.equal(await form.getByLabel("Member").getAttribute("required"), "");  // set after its options
    assert.deepEqual(await form.locator("#fund-select option").allTextContents(), ["Tithes", "Offerings", "Missions"]);
    assert.equal(await form.getByLabel("Date").inputValue(), today());
    assert.equal(await form.getByLabel("Method").inputValue(), "CASH");
    assert.deepEqual(await form.getByLabel("Apply to pledge (optional)").locator("option").allTextContents(), [
      "— none —",
    ]);

    const methodXss = `<img src=x onerror="window.__xss=2">`;
    let n = app.calls.length;
    assert.deepEqual(
      await giveThroughPage(app, { member: "Lovelace, Ada", fund: "Offerings", amount: "25.50", method: methodXss }),
      [],
    );
    assert.deepEqual(app.calls[n], {
      command: "record_contribution",
      args: {
        member_id: members[0].id,
        fund_id: "fund_offering",
        amount_cents: 2550,
        gift_date: today(),
        method: methodXss,
        memo: null,
        pledge_id: null,
      },
    });
    await giveThroughPage(app, { member: `O'Brien & <i>Sons</i>, ${evil}`, amount: "0.29" });
    assert.equal(app.calls.filter((c) => c.command === "record_contribution").at(-1).args.amount_cents, 29);

    const history = panel.locator(".card", { hasText: "History" });
    assert.deepEqual(
      await history.locator("thead th").allTextContents(),
      ["Date", "Member", "Fund", "Amount", "Status", ""],
    );
    let gifts = await app.host.call("list_contributions", {});
    assert.equal(gifts.length, 2);
    const ada = gifts.find((g) => g.member_id === members[0].id);
    assert.equal(ada.method, methodXss);
    assert.equal(await page.locator("img").count(), 0);
    assert.equal(await page.evaluate(() => window.__xss), undefined);
    const adaRow = history.locator("tbody tr", { hasText: "Ada Lovelace" });
    assert.deepEqual((await rows(history)).find((r) => r[1] === "Ada Lovelace").slice(0, 5), [
      today(),
      "Ada Lovelace",
      "Offerings",
      "$25.50",
      "POSTED",
    ]);

    // Correct: preset to the plain amount; an entry that is not a number reaches the bridge as null.
    n = app.calls.length;
    let dialogs = await app.act(["abc", true], () => adaRow.getByRole("button", { name: "Correct" }).click());
    assert.deepEqual(dialogs.map((d) => [d.type, d.message, d.defaultValue]), [
      ["prompt", "New amount ($)", "25.5"],
      ["alert", "invalid args `amount_cents` for command `correct_contribution`: invalid type: null, expected i64", ""],
    ]);
    assert.deepEqual(app.calls[n].args.amount_cents, null);
    for (const answer of [false, ""]) {
      n = app.calls.length;
      await app.act([answer], () => adaRow.getByRole("button", { name: "Correct" }).click());
      assert.deepEqual(app.callsSince(n), []);
    }
    n = app.calls.length;
    dialogs = await app.act(["30"], () => adaRow.getByRole("button", { name: "Correct" }).click());
    assert.equal(dialogs.length, 1);
    assert.deepEqual(app.calls[n], {
      command: "correct_contribution",
      args: { id: ada.id, amount_cents: 3000, gift_date: ada.gift_date, fund_id: "fund_offering", memo: null },
    });
    await history.locator("td", { hasText: "$30.00" }).waitFor();

    // Void: two letters in spaces send nothing; three letters with spaces go as typed.
    for (const answer of [false, "", "  ab  "]) {
      n = app.calls.length;
      dialogs = await app.act([answer], () => adaRow.getByRole("button", { name: "Void" }).click());
      assert.deepEqual(dialogs.map((d) => d.message), ["Reason for void? (at least 3 characters)"]);
      assert.deepEqual(app.callsSince(n), []);
    }
    n = app.calls.length;
    await app.act([" dup "], () => adaRow.getByRole("button", { name: "Void" }).click());
    assert.deepEqual(app.calls[n], { command: "void_contribution", args: { id: ada.id, reason: " dup " } });
    gifts = await app.host.call("list_contributions", {});
    assert.equal(gifts.find((g) => g.id === ada.id).status, "VOIDED");
    assert.equal(gifts.find((g) => g.id === ada.id).amount_cents, 3000);
    const voidedRow = (await rows(history)).find((r) => r[1] === "Ada Lovelace");
    assert.deepEqual(voidedRow, [today(), "Ada Lovelace", "Offerings", "$30.00", "VOIDED", ""]);
    assert.equal(await adaRow.getByRole("button").count(), 0);
    const audit = await app.host.call("list_contribution_audit", {});
    assert.deepEqual(audit.map((a) => a.action).sort(), ["CORRECT", "CREATE", "CREATE", "VOID"]);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

test("a locked session: banner, Save offering disabled, no Correct or Void; changes refused in alerts", LIMIT, async (t) => {
  const app = await openApp();
  try {
    const { host, page } = app;
    await host.call("setup_church", { name: "Grace Chapel", admin_pin: "123456" });
    await host.call("unlock_session", { admin_pin: "123456" });
    const m = await host.call("create_member", { first_name: "Ada", last_name: "Lovelace" });
    await host.call("record_contribution", {
      member_id: m.id,
      fund_id: "fund_tithe",
      amount_cents: 1000,
      gift_date: "2026-01-04",
      method: "CASH",
    });
    await host.call("lock_session");
    await load(app);

    const panel = page.locator("#panel");
    const banner = panel.locator(".banner.warn");
    assert.match(await banner.textContent(), /Unlock with your admin PIN/);
    assert.equal(await panel.getByRole("button", { name: "Save offering" }).isDisabled(), true);
    assert.deepEqual((await rows(panel.locator(".card", { hasText: "History" })))[0], [
      "2026-01-04",
      "Ada Lovelace",
      "Tithes",
      "$10.00",
      "POSTED",
      "",
    ]);
    assert.equal(await panel.getByRole("button", { name: /Correct|Void/ }).count(), 0);

    await tab(app, "people");
    const n = app.calls.length;
    const dialogs = await addMemberThroughPage(app, "Grace", "Hopper");
    assert.deepEqual(app.callsSince(n), ["create_member"]);
    assert.deepEqual(dialogs.map((d) => [d.type, d.message]), [
      ["alert", "Unlock with your admin PIN to make changes."],
    ]);
    assert.equal((await host.call("list_members")).length, 1);
  } finally {
    await app.close();
  }
});

test("the Giving form after an unlock and after a save: entries set back, Save enabled, the choices and history of now", LIMIT, async (t) => {
  const app = await openApp();
  try {
    const { host, page } = app;
    const { members, ada } = await adaAndCharlesWithRoofPledge(host, 500);
    await host.call("lock_session");
    await load(app);

    const panel = page.locator("#panel");
    const form = panel.locator("#give-form");
    const history = panel.locator(".card", { hasText: "History" });
    const asNew = async (pledges) => {
      assert.equal(await panel.locator(".banner.warn").count(), 0);
      assert.equal(await form.getByLabel("Member").inputValue(), members[0].id);
      assert.deepEqual(await form.locator("#fund-select option").allTextContents(), ["Tithes", "Offerings", "Missions"]);
      assert.equal(await form.getByLabel("Fund").inputValue(), "fund_tithe");
      assert.deepEqual(await form.getByLabel("Apply to pledge (optional)").locator("option").allTextContents(), pledges);
      assert.equal(await form.getByLabel("Apply to pledge (optional)").inputValue(), "");
      assert.equal(await form.getByLabel("Amount ($)").inputValue(), "");
      assert.equal(await form.getByLabel("Date").inputValue(), today());
      assert.equal(await form.getByLabel("Method").inputValue(), "CASH");
      assert.equal(await form.getByRole("button", { name: "Save offering" }).isDisabled(), false);
    };
    const entries = async ({ pledge }) => {
      await form.getByLabel("Member").selectOption(members[1].id);
      await form.getByLabel("Fund").selectOption({ label: "Missions" });
      if (pledge) await form.getByLabel("Apply to pledge (optional)").selectOption({ index: 1 });
      await form.getByLabel("Amount ($)").fill("7");
      await form.getByLabel("Date").fill("2026-01-02");
      await form.getByLabel("Method").fill("CHECK");
    };

    // Entries made while locked are set back by the unlock's redraw.
    await entries({ pledge: true });
    await page.locator("#unlock-btn").click();
    await app.masked("Admin PIN", "123456");
    await app.idle();
    await asNew(["— none —", "Ada Lovelace: Roof ($5.00 left)"]);

    // A gift paying the pledge off: the pledge is no longer offered, the gift is in the history
    // with its Correct and Void, and the next gift starts from a form as new.
    await form.getByLabel("Member").selectOption(ada.id);
    await form.getByLabel("Apply to pledge (optional)").selectOption({ label: "Ada Lovelace: Roof ($5.00 left)" });
    await form.getByLabel("Amount ($)").fill("5");
    assert.deepEqual(await app.act([], () => form.getByRole("button", { name: "Save offering" }).click()), []);
    await asNew(["— none —"]);
    assert.deepEqual((await rows(history)).map((r) => r.slice(0, 5)), [[today(), "Ada Lovelace", "Tithes", "$5.00", "POSTED"]]);
    assert.equal(await history.getByRole("button", { name: /^(Correct|Void)$/ }).count(), 2);
    await entries({ pledge: false });
    assert.deepEqual(await app.act([], () => form.getByRole("button", { name: "Save offering" }).click()), []);
    const gift = (await host.call("list_contributions", {})).find((g) => g.amount_cents === 700);
    assert.deepEqual(
      [gift.member_id, gift.fund_id, gift.gift_date, gift.method, gift.pledge_id],
      [members[1].id, "fund_missions", "2026-01-02", "CHECK", null],
    );
  } finally {
    await app.close();
  }
});

test("a Giving panel drawn again after each change or tab switch shows what a new page shows, keeping the rows that did not change", LIMIT, async (t) => {
  const app = await openApp();
  try {
    const { host, page } = app;
    const { ada } = await adaAndCharlesWithRoofPledge(host, 900);
    await host.call("record_contribution", { member_id: ada.id, fund_id: "fund_tithe", amount_cents: 100, gift_date: "2020-02-02", method: "CASH" });
    await host.call("lock_session");
    await load(app);

    const panel = page.locator("#panel");
    const form = panel.locator("#give-form");
    // The panel as the user meets it: its markup and the value of every field.
    const shown = () =>
      panel.evaluate((node) => ({
        html: node.innerHTML,
        values: [...node.querySelectorAll("input, select")].map((field) => [field.name, field.value]),
      }));
    // Compared with the page loaded anew, which draws everything from nothing.
    const asNewlyDrawn = async (step) => {
      const redrawn = await shown();
      await load(app);
      assert.deepEqual(redrawn, await shown(), step);
    };
    const markOldestRow = () => panel.locator(".history tbody tr").last().evaluate((row) => (row.dataset.seen = "yes"));
    const oldestRowKept = () =>
      panel.locator(".history tbody tr").last().evaluate((row) => {
        const seen = row.dataset.seen === "yes";
        delete row.dataset.seen;
        return seen;
      });
    const save = async (amount, { pledge = false } = {}) => {
      await form.getByLabel("Member").selectOption(ada.id);
      if (pledge) await form.getByLabel("Apply to pledge (optional)").selectOption({ index: 1 });
      await form.getByLabel("Amount ($)").fill(amount);
      assert.deepEqual(await app.act([], () => form.getByRole("button", { name: "Save offering" }).click()), []);
    };

    await page.locator("#unlock-btn").click();
    await app.masked("Admin PIN", "123456");
    await app.idle();
    await asNewlyDrawn("after the unlock");

    // A gift to the pledge changes its choice; one without leaves it; the older gift's row stays.
    await markOldestRow();
    await save("2", { pledge: true });
    assert.ok(await oldestRowKept(), "the older gift's row was drawn again");
    assert.deepEqual(await form.getByLabel("Apply to pledge (optional)").locator("option").allTextContents(), [
      "— none —",
      "Ada Lovelace: Roof ($7.00 left)",
    ]);
    assert.deepEqual(await form.getByLabel("Member").locator("option").allTextContents(), ["Babbage, Charles", "Lovelace, Ada"]);
    await asNewlyDrawn("after a gift to the pledge");
    await save("3");
    await asNewlyDrawn("after a gift without a pledge");

    // Voiding the newest gift changes its row only.
    await app.act(["duplicate"], () => panel.locator(".history tbody tr").first().getByRole("button", { name: "Void" }).click());
    assert.equal((await rows(panel.locator(".history")))[0][4], "VOIDED");
    await asNewlyDrawn("after a void");

    // Back from another tab, the panel is drawn from its calls again, with what changed meanwhile.
    await markOldestRow();
    await tab(app, "reports");
    await tab(app, "giving");
    assert.ok(await oldestRowKept(), "the older gift's row was drawn again after a tab switch");
    await asNewlyDrawn("after a tab switch");
    await tab(app, "pledges");
    const pledgeForm = page.locator("#pledge-form");
    await pledgeForm.getByLabel("Label").fill("Organ");
    await pledgeForm.getByLabel("Target ($)").fill("50");
    await app.act([], () => pledgeForm.getByRole("button", { name: "Save pledge" }).click());
    await tab(app, "giving");
    assert.ok(
      (await form.getByLabel("Apply to pledge (optional)").locator("option").allTextContents()).includes(
        "Charles Babbage: Organ ($50.00 left)",
      ),
    );
    await asNewlyDrawn("after a pledge saved on the Pledges tab");

    // A new member changes the member choices. While People is shown, nothing of the Giving
    // panel can be seen, reached by Tab or found by its role.
    await tab(app, "people");
    await addMemberThroughPage(app, "Grace", "Hopper");
    assert.equal(await page.locator("#give-form").isVisible(), false);
    assert.equal(await page.getByRole("combobox").count(), 0);
    assert.equal(await page.getByRole("button", { name: /^(Save offering|Correct|Void)$/ }).count(), 0);
    await page.locator("#lock-btn").focus();
    for (let i = 0; i < 16; i++) {
      await page.keyboard.press("Tab");
      const hidden = await page.evaluate(() => {
        const at = document.activeElement;
        return at.closest("#give-form") !== null || /^(Correct|Void)$/.test(at.textContent);
      });
      assert.equal(hidden, false, `Tab ${i + 1} reached the Giving panel`);
    }
    await tab(app, "giving");
    assert.deepEqual(await form.getByLabel("Member").locator("option").allTextContents(), [
      "Babbage, Charles",
      "Hopper, Grace",
      "Lovelace, Ada",
    ]);
    await asNewlyDrawn("after a member added on the People tab");

    await app.act([], () => page.locator("#lock-btn").click());
    assert.equal(await panel.getByRole("button", { name: /^(Correct|Void)$/ }).count(), 0);
    await asNewlyDrawn("after the lock");
  } finally {
    await app.close();
  }
});

test("a name edit keeps household, e-mail, phone and active; cancelled prompts send nothing", LIMIT, async (t) => {
  const app = await openApp();
  try {
    const { host, page } = app;
    await host.call("setup_church", { name: "Grace Chapel", admin_pin: "123456" });
    await host.call("unlock_session", { admin_pin: "123456" });
    const household = await host.call("create_household", { name: "Lovelace home" });
    const m = await host.call("create_member", {
      first_name: "Ada",
      last_name: "Lovelace",
      household_id: household.id,
      email: "ada@example.org",
      phone: "555-0100",
    });
    await host.call("update_member", { ...m, active: false });
    await load(app);
    await tab(app, "people");
    const edit = page.locator("#panel li").getByRole("button", { name: "Edit name" });

    for (const answers of [[false], [""], ["Augusta", false], ["Augusta", ""]]) {
      const n = app.calls.length;
      await app.act(answers, () => edit.click());
      assert.deepEqual(app.callsSince(n), []);
    }

    const n = app.calls.length;
    const dialogs = await app.act(["  Augusta Ada ", "King"], () => edit.click());
    assert.deepEqual(dialogs.map((d) => [d.message, d.defaultValue]), [
      ["First name", "Ada"],
      ["Last name", "Lovelace"],
    ]);
    assert.deepEqual(app.calls[n], {
      command: "update_member",
      args: {
        id: m.id,
        first_name: "  Augusta Ada ",
        last_name: "King",
        household_id: household.id,
        email: "ada@example.org",
        phone: "555-0100",
        active: false,
      },
    });
    const [after] = await host.call("list_members");
    assert.deepEqual(after, {
      ...m,
      first_name: "Augusta Ada",
      last_name: "King",
      active: false,
      giving_total_cents: 0,
    });
    assert.match(await page.locator("#panel li").first().textContent(), /^King, Augusta Ada — lifetime \$0\.00/);
  } finally {
    await app.close();
  }
});

// A church of many members, some with names long enough to wrap their row, the first `pledged`
// of them with a pledge each, from one web-edition file.
function manyMembersFile(count, pledged = 0) {
  const people = [];
  const pledges = [];
  for (let i = 0; i < count; i++) {
    const long = i % 250 === 7 ? " and ".repeat(60) : "";
    people.push({ id: `p-${i}`, firstName: `First${i}${long}`, lastName: `Member ${String(i).padStart(5, "0")}` });
    if (i < pledged) pledges.push({ id: `pl-${i}`, personId: `p-${i}`, categoryId: "c", amountCents: 100 * (i + 1), notes: `Pledge ${i}${long}` });
  }
  return JSON.stringify({
    id: "org-many",
    name: "Many",
    people,
    funds: [{ id: "f", name: "Roof" }],
    givingCategories: [{ id: "c", fundId: "f" }],
    contributionBatches: [],
    pledges,
  });
}

const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// Scrolls the window through a long list a screen at a time, from the top to the end. At each
// stop the drawn rows (`rows` in the panel, their index in the list read by `index`) must follow
// each other, read `text(index)`, and cover the window from the place of the first row
// (`origin`) to its bottom; together they must be the whole list of `count` rows. Returns the
// drawn rows at the end.
async function scrollThrough(page, { rows, origin, index, count, text }) {
  const seen = new Set();
  await page.evaluate(() => window.scrollTo(0, 0));
  await frames(page);
  for (;;) {
    const now = await page.locator("#panel").evaluate(
      (panel, { rows, origin, index }) => ({
        rows: [...panel.querySelectorAll(rows)].map((row) => {
          const box = row.getBoundingClientRect();
          return { at: Number(row.getAttribute(index.name)) - index.from, text: row.textContent, top: box.top, bottom: box.bottom };
        }),
        origin: panel.querySelector(origin).getBoundingClientRect().top,
        view: window.innerHeight,
        scrolled: window.scrollY,
        end: document.documentElement.scrollHeight - window.innerHeight,
      }),
      { rows, origin, index },
    );
    const drawn = now.rows;
    assert.ok(drawn.length > 0 && drawn.length < 200, `${drawn.length} rows drawn`);
    drawn.forEach((row, k) => {
      assert.equal(row.at, drawn[0].at + k);
      assert.equal(row.text, text(row.at));
      seen.add(row.at);
    });
    assert.ok(drawn[0].top <= Math.max(0, now.origin) + 1, `a gap above the drawn rows at ${now.scrolled}`);
    if (drawn.at(-1).at < count - 1) assert.ok(drawn.at(-1).bottom >= now.view, `a gap below the drawn rows at ${now.scrolled}`);
    if (now.scrolled >= now.end) {
      assert.equal(seen.size, count);
      assert.equal(drawn.at(-1).at, count - 1);
      assert.ok(drawn.at(-1).bottom <= now.view);
      return drawn;
    }
    await page.mouse.wheel(0, now.view - 40);
    await page.waitForFunction((y) => window.scrollY !== y, now.scrolled);
    await frames(page);
  }
}

test("people: a long list shows every member in order when scrolled through, and its buttons and Tab reach the rows scrolled to", LIMIT, async (t) => {
  const app = await openApp();
  try {
    const { host, page } = app;
    await loadConfigured(app);
    await page.setViewportSize({ width: 960, height: 640 });
    await host.call("import_online_backup", { backup_json: manyMembersFile(1200), replace: false });
    const members = await host.call("list_members");
    await page.reload();
    await app.idle();
    await tab(app, "people");
    const expected = (m) => `${m.last_name}, ${m.first_name} — lifetime $0.00 Edit name`;

    // Scrolled through a screen at a time, the rows in view are always drawn and cover the
    // window, in order and with their own texts; together they are the whole list. At the end
    // the last member is in view, and its button edits that member.
    await scrollThrough(page, {
      rows: "ul.member-list > li",
      origin: "ul.member-list",
      index: { name: "aria-posinset", from: 1 },
      count: members.length,
      text: (at) => expected(members[at]),
    });
    const last = members.at(-1);
    const n = app.calls.length;
    const dialogs = await app.act(["Zed", "Last"], () =>
      page.locator("#panel li").last().getByRole("button", { name: "Edit name" }).click(),
    );
    assert.deepEqual(dialogs.map((d) => d.defaultValue), [last.first_name, last.last_name]);
    assert.equal(app.calls[n].command, "update_member");
    assert.equal(app.calls[n].args.id, last.id);

    // Tab from button to button walks past the rows first drawn, the focus staying on a button
    // of the list, each the next member's.
    await page.evaluate(() => window.scrollTo(0, 0));
    await frames(page);
    await page.locator("#panel li").first().getByRole("button", { name: "Edit name" }).focus();
    for (let k = 1; k <= 80; k++) {
      await page.keyboard.press("Tab");
      assert.equal(await page.evaluate(() => document.activeElement.dataset.member), String(k));
    }
  } finally {
    await app.close();
  }
});

test("pledges: a long balances table shows every pledge in order when scrolled through", LIMIT, async (t) => {
  const app = await openApp();
  try {
    const { host, page } = app;
    await loadConfigured(app);
    await page.setViewportSize({ width: 960, height: 640 });
    await host.call("import_online_backup", { backup_json: manyMembersFile(700, 700), replace: false });
    const balances = await host.call("pledge_balances");
    await page.reload();
    await app.idle();
    await tab(app, "pledges");
    const money = (cents) => "$" + (cents / 100).toFixed(2);
    await scrollThrough(page, {
      rows: "table.balances tbody tr",
      origin: "table.balances thead tr.row-gap",
      index: { name: "aria-rowindex", from: 2 },
      count: balances.length,
      text: (at) => {
        const p = balances[at];
        return `${p.member_name}${p.label}${money(p.paid_cents)}${money(p.outstanding_cents)}`;
      },
    });
    assert.deepEqual(await page.locator("table.balances thead th").allTextContents(), ["Member", "Pledge", "Paid", "Outstanding"]);
  } finally {
    await app.close();
  }
});

test("pledges: saved through the page; a fully paid pledge is listed on Pledges but not offered on Giving", LIMIT, async (t) => {
  const app = await openApp();
  try {
    const { host, page } = app;
    await host.call("setup_church", { name: "Grace Chapel", admin_pin: "123456" });
    await host.call("unlock_session", { admin_pin: "123456" });
    const m = await host.call("create_member", { first_name: "Ada", last_name: "Lovelace" });
    await load(app);
    await tab(app, "pledges");

    const label = `Roof <b onclick="x()">fund</b> & more`;
    const form = page.locator("#pledge-form");
    assert.deepEqual(await form.getByLabel("Fund").locator("option").allTextContents(), ["Tithes", "Offerings", "Missions"]);
    assert.equal(await form.getByLabel("Start").inputValue(), today());
    await form.getByLabel("Fund").selectOption({ label: "Missions" });
    await form.getByLabel("Label").fill(label);
    await form.getByLabel("Target ($)").fill("100");
    let n = app.calls.length;
    await app.act([], () => form.getByRole("button", { name: "Save pledge" }).click());
    assert.deepEqual(app.calls[n], {
      command: "create_pledge",
      args: {
        member_id: m.id,
        fund_id: "fund_missions",
        label,
        target_cents: 10000,
        start_date: today(),
        end_date: null,
      },
    });
    const big = (await host.call("pledge_balances"))[0];
    await host.call("create_pledge", {
      member_id: m.id,
      fund_id: "fund_tithe",
      label: "Small",
      target_cents: 500,
      start_date: "2020-01-01",
    });

    // Pay the small pledge in full and part of the big one, through the Giving form.
    await tab(app, "giving");
    const pledgeSelect = page.locator("#give-form").getByLabel("Apply to pledge (optional)");
    assert.deepEqual(await pledgeSelect.locator("option").allTextContents(), [
      "— none —",
      `Ada Lovelace: ${label} ($100.00 left)`,
      "Ada Lovelace: Small ($5.00 left)",
    ]);
    await giveThroughPage(app, { pledge: "Ada Lovelace: Small ($5.00 left)", amount: "5" });
    await giveThroughPage(app, { pledge: `Ada Lovelace: ${label} ($100.00 left)`, amount: "40" });
    const recorded = app.calls.filter((c) => c.command === "record_contribution");
    assert.equal(recorded.at(-1).args.pledge_id, big.pledge_id);
    assert.deepEqual(await pledgeSelect.locator("option").allTextContents(), [
      "— none —",
      `Ada Lovelace: ${label} ($60.00 left)`,
    ]);

    await tab(app, "pledges");
    const balances = page.locator("#panel .card", { hasText: "Balances" });
    assert.deepEqual(await balances.locator("thead th").allTextContents(), ["Member", "Pledge", "Paid", "Outstanding"]);
    assert.deepEqual(await rows(balances), [
      ["Ada Lovelace", label, "$40.00", "$60.00"],
      ["Ada Lovelace", "Small", "$5.00", "$0.00"],
    ]);
    assert.equal(await balances.locator("b").count(), 0);

    // A refused pledge is reported in an alert and changes nothing.
    await host.call("lock_session");
    await form.getByLabel("Label").fill("Locked");
    await form.getByLabel("Target ($)").fill("1");
    n = app.calls.length;
    const dialogs = await app.act([], () => form.getByRole("button", { name: "Save pledge" }).click());
    assert.deepEqual(dialogs.map((d) => d.message), ["Unlock with your admin PIN to make changes."]);
    assert.equal((await host.call("pledge_balances")).length, 2);
  } finally {
    await app.close();
  }
});

test("reports: this year's summary, the first member's statement and the recent audit trail", LIMIT, async (t) => {
  const app = await openApp();
  try {
    const { host, page } = app;
    const year = new Date().getFullYear();
    await host.call("setup_church", { name: "Grace Chapel", admin_pin: "123456" });
    await host.call("unlock_session", { admin_pin: "123456" });

    // Without members: the hint instead of a statement, and no statement call.
    await load(app);
    let n = app.calls.length;
    await tab(app, "reports");
    assert.deepEqual(app.callsSince(n), ["financial_summary", "list_contribution_audit"]);
    assert.deepEqual(app.calls[n].args, { from_date: `${year}-01-01`, to_date: `${year}-12-31` });
    assert.equal(
      await page.locator("#panel > p.muted").textContent(),
      "Add members and gifts to generate contribution statements.",
    );

    const ada = await host.call("create_member", { first_name: "Ada", last_name: "<u>Lovelace</u>" });
    await host.call("create_member", { first_name: "Grace", last_name: "Zed" });
    const give = (amount, fund, date) =>
      host.call("record_contribution", { member_id: ada.id, fund_id: fund, amount_cents: amount, gift_date: date, method: "CASH" });
    await give(2500, "fund_tithe", `${year}-02-01`);
    const voided = await give(700, "fund_missions", `${year}-03-01`);
    await give(9900, "fund_tithe", `${year - 1}-12-31`);
    await host.call("void_contribution", { id: voided, reason: "typo" });

    await load(app);
    n = app.calls.length;
    await tab(app, "reports");
    assert.deepEqual(app.callsSince(n), ["financial_summary", "member_statement", "list_contribution_audit"]);
    assert.deepEqual(app.calls[n + 1].args, { member_id: ada.id, year });
    assert.deepEqual(app.calls[n + 2].args, { limit: 30 });

    const [summary, statement, audit] = await page.locator("#panel > .card").all();
    assert.equal(await summary.locator("h2").textContent(), `${year} summary`);
    assert.equal(await summary.locator("p").textContent(), "Grand total: $25.00");
    assert.equal(await summary.locator("p strong").textContent(), "$25.00");
    assert.deepEqual(await summary.locator("li").allTextContents(), ["Tithes: $25.00", "Offerings: $0.00", "Missions: $0.00"]);
    assert.equal(await statement.locator("h2").textContent(), "Contribution statement — Ada <u>Lovelace</u>");
    assert.equal(await statement.locator("p").textContent(), "Year total: $25.00");
    assert.deepEqual(await rows(statement), [
      [`${year}-02-01`, "Tithes", "$25.00", "POSTED"],
      [`${year}-03-01`, "Missions", "$7.00", "VOIDED"],
    ]);
    assert.equal(await page.locator("#panel u").count(), 0);
    assert.deepEqual(await audit.locator("thead th").allTextContents(), ["When", "Action", "Contribution", "By"]);
    const trail = await rows(audit);
    const stored = await host.call("list_contribution_audit", { limit: 30 });
    assert.deepEqual(
      trail,
      stored.map((a) => [a.created_at.slice(0, 19), a.action, `${a.contribution_id.slice(0, 8)}…`, "admin"]),
    );
    assert.equal(trail.length, 4);
  } finally {
    await app.close();
  }
});
