// Entering records quickly: after a save the focus is back on the form's first field, so batch
// entry goes on from the keyboard; and a second click while an action's command runs starts
// nothing, while the first command's outcome is shown as before.
import assert from "node:assert/strict";

import { LIMIT, load, openApp, PIN, test } from "./support/harness.mjs";

async function tab(app, key) {
  await app.page.locator(`nav.tabs button[data-tab="${key}"]`).click();
  await app.idle();
}

async function church(app) {
  await app.host.call("setup_church", { name: "Grace Chapel", admin_pin: PIN });
  await app.host.call("unlock_session", { admin_pin: PIN });
  await app.host.call("create_member", { first_name: "Ada", last_name: "Lovelace" });
  await load(app);
}

// The focused element as "form-id/field-name", or its id or tag when it is not a form field.
function focused(page) {
  return page.evaluate(() => {
    const e = document.activeElement;
    if (e && e.form) return `${e.form.id}/${e.name}`;
    return e ? e.id || e.tagName.toLowerCase() : null;
  });
}

async function until(what, predicate) {
  const deadline = Date.now() + 30000;
  while (!(await predicate())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

test("after Add and Save offering the focus is on the form's first field; the next entry is typed", LIMIT, async (t) => {
  const app = await openApp();
  try {
    const { page, host } = app;
    await church(app);
    const keys = async (...steps) => {
      for (const step of steps) {
        if (step.type) await page.keyboard.type(step.type);
        else await page.keyboard.press(step.press);
      }
    };

    await tab(app, "people");
    await page.locator("#member-form").getByLabel("First").fill("Grace");
    await page.locator("#member-form").getByLabel("Last").fill("Hopper");
    await app.act([], () => page.getByRole("button", { name: "Add" }).click());
    assert.equal(await focused(page), "member-form/first");
    await keys({ type: "Alan" }, { press: "Tab" });
    assert.equal(await focused(page), "member-form/last");
    await app.act([], () => keys({ type: "Turing" }, { press: "Enter" }));
    assert.equal(await focused(page), "member-form/first");
    assert.deepEqual(
      (await host.call("list_members")).map((m) => `${m.first_name} ${m.last_name}`).sort(),
      ["Ada Lovelace", "Alan Turing", "Grace Hopper"],
    );

    await tab(app, "giving");
    const form = page.locator("#give-form");
    await form.getByLabel("Member").selectOption({ label: "Lovelace, Ada" });
    await form.getByLabel("Amount ($)").fill("5");
    await app.act([], () => form.getByRole("button", { name: "Save offering" }).click());
    assert.equal(await focused(page), "give-form/member");
    // Member, Fund, Apply to pledge, then the amount.
    await keys({ press: "Tab" }, { press: "Tab" }, { press: "Tab" });
    assert.equal(await focused(page), "give-form/amount");
    await app.act([], () => keys({ type: "7" }, { press: "Enter" }));
    assert.equal(await focused(page), "give-form/member");
    assert.deepEqual((await host.call("list_contributions", {})).map((g) => g.amount_cents).sort(), [500, 700]);
    assert.equal((await host.call("get_bootstrap_state")).session_unlocked, true);
    assert.deepEqual(app.dialogs, []);
  } finally {
    await app.close();
  }
});

// Each action's command is held unanswered while the button is clicked twice more.
const ONE_CLICK_CASES = [
  {
    tab: "giving",
    prepare: (page) => page.locator("#give-form").getByLabel("Amount ($)").fill("5"),
    button: "Save offering",
    command: "record_contribution",
    outcome: async (app) => (await app.host.call("list_contributions", {})).length,
  },
  {
    tab: "people",
    prepare: async (page) => {
      await page.locator("#member-form").getByLabel("First").fill("Grace");
      await page.locator("#member-form").getByLabel("Last").fill("Hopper");
    },
    button: "Add",
    command: "create_member",
    outcome: async (app) => (await app.host.call("list_members")).length - 1,
  },
  {
    tab: "backup",
    prepare: async () => {},
    button: "Export plaintext backup",
    command: "export_backup",
    outcome: async (app) => app.downloads.length,
  },
];

for (const c of ONE_CLICK_CASES) {
  test(`${c.button}: a second click while its command runs starts nothing; a click after it starts the next`, LIMIT, async () => {
    const app = await openApp();
    try {
      const { page } = app;
      app.downloads = [];
      page.on("download", (download) => app.downloads.push(download.suggestedFilename()));
      await church(app);
      await tab(app, c.tab);
      const calls = () => app.calls.filter((call) => call.command === c.command).length;

      await c.prepare(page);
      const release = app.hold(c.command);
      const button = () => page.getByRole("button", { name: c.button, exact: true });
      await button().click();
      await until(`the first ${c.command}`, () => calls() === 1);
      await button().click();
      await button().click();
      release();
      await app.idle();
      await until(`the outcome of ${c.command}`, async () => (await c.outcome(app)) === 1);
      assert.equal(calls(), 1, `${c.button}: commands started by three clicks during one`);
      assert.deepEqual(app.dialogs, [], c.button);

      // Once it is over, the next click is a new action.
      await c.prepare(page);
      await app.act([], () => button().click());
      assert.equal(calls(), 2, `${c.button}: a click after the command`);
      // A download is reported after the reply that started it.
      await until(`the second outcome of ${c.command}`, async () => (await c.outcome(app)) >= 2);
      assert.equal(await c.outcome(app), 2, c.button);
    } finally {
      await app.close();
    }
  });
}
