// The Backup panel: plain and encrypted exports as downloads, their restores in replace and
// merge mode, and the web-edition preview and import.
import assert from "node:assert/strict";
import fs from "node:fs";

import { LIMIT, loadConfigured, openApp, test } from "./support/harness.mjs";

const today = () => new Date().toISOString().slice(0, 10);
const REPLACE_PLAIN = "Replace all existing records? Choose Cancel to merge (if supported).";
const REPLACE_ENCRYPTED = "Replace all existing records after restore? Cancel keeps current data if import fails.";

async function backupTab(app) {
  await app.page.locator('nav.tabs button[data-tab="backup"]').click();
  await app.page.locator("#export-backup").waitFor();
  await app.idle();
}

// Church with two members and one gift, unlocked; the page open on the Backup tab.
async function seeded(app) {
  await loadConfigured(app);
  const ada = await app.host.call("create_member", { first_name: "Ada", last_name: "Lovelace" });
  const bob = await app.host.call("create_member", { first_name: "Bob", last_name: "Brown", email: "bob@example.org" });
  await app.host.call("record_contribution", {
    member_id: ada.id,
    fund_id: "fund_tithe",
    amount_cents: 1000,
    gift_date: "2026-01-04",
    method: "CASH",
  });
  await app.page.reload();
  await app.idle();
  await backupTab(app);
  return { ada, bob };
}

async function download(app, start) {
  const [file] = await Promise.all([app.page.waitForEvent("download"), start()]);
  return { name: file.suggestedFilename(), text: fs.readFileSync(await file.path(), "utf8") };
}

const names = async (host) => (await host.call("list_members")).map((m) => `${m.first_name} ${m.last_name}`);

function chooseFile(app, id, name, text) {
  return app.page.locator(`#${id}`).setInputFiles({ name, mimeType: "application/json", buffer: Buffer.from(text) });
}

test("the Backup panel: its cards, buttons and file inputs, drawn without a call", LIMIT, async (t) => {
  const app = await openApp();
  try {
    await loadConfigured(app);
    const n = app.calls.length;
    await backupTab(app);
    assert.deepEqual(app.callsSince(n), []);
    const panel = app.page.locator("#panel");
    assert.deepEqual(await panel.locator(".card h2").allTextContents(), ["Local backup", "Import from Amberwickfold Online"]);
    assert.deepEqual(await panel.locator(".card p.muted").allTextContents(), [
      "Unlock your PIN first. Encrypted backups use Argon2id + AES-256-GCM (password 8+ characters).",
      "Use JSON from Online → Backup & Restore. Preview before import.",
    ]);
    assert.equal(await panel.locator("#export-backup").textContent(), "Export plaintext backup");
    assert.equal(await panel.locator("#export-backup-enc").textContent(), "Export encrypted backup");
    const inputs = await panel.locator("label.file-label").evaluateAll((labels) =>
      labels.map((l) => [l.firstChild.textContent, l.querySelector("input").id, l.querySelector("input").accept]),
    );
    assert.deepEqual(inputs, [
      ["Import plaintext backup", "import-backup", ".json,application/json"],
      ["Import encrypted backup", "import-backup-enc", ".json,application/json"],
      ["Online backup JSON", "import-online", ".json,application/json"],
    ]);
    assert.equal(await panel.locator("pre#online-preview.muted").textContent(), "");
  } finally {
    await app.close();
  }
});

test("plain backup: exported as a download, restored in replace and in merge mode", LIMIT, async (t) => {
  const app = await openApp();
  try {
    const { host, page } = app;
    await seeded(app);

    const file = await download(app, () => page.locator("#export-backup").click());
    assert.equal(file.name, `amberwickfold-desktop-backup-${today()}.json`);
    const doc = JSON.parse(file.text);
    assert.equal(doc.format, "amberwickfold-desktop-backup");
    assert.equal(doc.church_name, "Grace Chapel");
    const fresh = JSON.parse(await host.call("export_backup"));
    assert.deepEqual({ ...doc, exported_at: null }, { ...fresh, exported_at: null });
    assert.equal(doc.data.members.length, 2);
    assert.equal(doc.data.contributions.length, 1);

    // Replace: a member added after the export is gone again.
    await host.call("create_member", { first_name: "Cy", last_name: "Later" });
    let n = app.calls.length;
    let dialogs = await app.act([true, true], () => chooseFile(app, "import-backup", file.name, file.text));
    assert.deepEqual(app.calls[n], { command: "import_backup", args: { backup_json: file.text, replace: true } });
    assert.deepEqual(dialogs.map((d) => [d.type, d.message]), [
      ["confirm", REPLACE_PLAIN],
      ["alert", "Import complete."],
    ]);
    assert.deepEqual(await names(host), ["Bob Brown", "Ada Lovelace"]);
    // The page reloaded: the Giving tab is shown again.
    await page.locator("#give-form").waitFor();

    // Cancel at the confirmation still imports, merging: the later member stays.
    await host.call("create_member", { first_name: "Cy", last_name: "Later" });
    await host.call("update_member", { ...doc.data.members.find((m) => m.first_name === "Bob"), first_name: "Robert", active: true });
    await backupTab(app);
    n = app.calls.length;
    dialogs = await app.act([false, true], () => chooseFile(app, "import-backup", file.name, file.text));
    assert.deepEqual(app.calls[n].args.replace, false);
    assert.deepEqual(dialogs.map((d) => d.message), [REPLACE_PLAIN, "Import complete."]);
    assert.deepEqual(await names(host), ["Bob Brown", "Cy Later", "Ada Lovelace"]);

    // A damaged file: the back end's refusal in an alert, nothing changed.
    await backupTab(app);
    const damaged = file.text.replace('"Lovelace"', '"Lovelock"');
    dialogs = await app.act([true], () => chooseFile(app, "import-backup", "damaged.json", damaged));
    assert.deepEqual(dialogs.map((d) => d.message), [REPLACE_PLAIN, "Backup checksum mismatch — file may be corrupted."]);
    assert.deepEqual(await names(host), ["Bob Brown", "Cy Later", "Ada Lovelace"]);
  } finally {
    await app.close();
  }
});

test("encrypted backup: password prompts, a refused password, download, restore in both modes", LIMIT, async (t) => {
  const app = await openApp();
  try {
    const { host, page } = app;
    await seeded(app);
    const exportTitle = "Backup encryption password (8+ characters)";

    for (const entry of [null, ""]) {
      const n = app.calls.length;
      await page.locator("#export-backup-enc").click();
      await app.masked(exportTitle, entry);
      await app.idle();
      assert.deepEqual(app.callsSince(n), []);
    }

    // A short password is sent; the back end's refusal is shown.
    let n = app.calls.length;
    app.answers.push(true);
    await page.locator("#export-backup-enc").click();
    await app.masked(exportTitle, "short");
    await app.idle();
    assert.deepEqual(app.calls[n], { command: "export_backup_encrypted", args: { password: "short" } });
    const refusal = await host.request("export_backup_encrypted", { password: "short" });
    assert.equal(app.dialogs.at(-1).type, "alert");
    assert.equal(app.dialogs.at(-1).message, refusal.error);

    const password = "correct horse battery";
    const file = await download(app, async () => {
      await page.locator("#export-backup-enc").click();
      await app.masked(exportTitle, password);
    });
    assert.equal(file.name, `amberwickfold-encrypted-backup-${today()}.json`);
    const envelope = JSON.parse(file.text);
    assert.equal(envelope.format, "amberwickfold-desktop-backup-encrypted");
    assert.equal(file.text.includes("Lovelace"), false);

    const importTitle = "Backup encryption password";
    // Cancelled or empty password: nothing is asked or sent.
    for (const entry of [null, ""]) {
      n = app.calls.length;
      const before = app.dialogs.length;
      await chooseFile(app, "import-backup-enc", file.name, file.text);
      await app.masked(importTitle, entry);
      await app.idle();
      assert.deepEqual(app.callsSince(n), []);
      assert.equal(app.dialogs.length, before);
    }

    // Wrong password: refused, shown, nothing changed.
    await host.call("create_member", { first_name: "Cy", last_name: "Later" });
    n = app.calls.length;
    app.answers.push(true, true);
    await chooseFile(app, "import-backup-enc", file.name, file.text);
    await app.masked(importTitle, "not the password");
    await app.idle();
    assert.deepEqual(app.calls[n], {
      command: "import_backup_encrypted",
      args: { backup_json: file.text, password: "not the password", replace: true },
    });
    assert.deepEqual(app.dialogs.slice(-2).map((d) => d.type), ["confirm", "alert"]);
    assert.equal(app.dialogs.at(-2).message, REPLACE_ENCRYPTED);
    const wrong = await host.request("import_backup_encrypted", {
      backup_json: file.text,
      password: "not the password",
      replace: true,
    });
    assert.ok(wrong.error);
    assert.equal(app.dialogs.at(-1).message, wrong.error);
    assert.deepEqual(await names(host), ["Bob Brown", "Cy Later", "Ada Lovelace"]);

    // Replace mode, then merge mode (Cancel at the confirmation).
    for (const [replace, expected] of [
      [true, ["Bob Brown", "Ada Lovelace"]],
      [false, ["Bob Brown", "Ada Lovelace", "Dee Merge"]],
    ]) {
      if (!replace) await host.call("create_member", { first_name: "Dee", last_name: "Merge" });
      await backupTab(app);
      n = app.calls.length;
      app.answers.push(replace, true);
      await chooseFile(app, "import-backup-enc", file.name, file.text);
      await app.masked(importTitle, password);
      await app.idle();
      assert.deepEqual(app.calls[n], {
        command: "import_backup_encrypted",
        args: { backup_json: file.text, password, replace },
      });
      assert.deepEqual(app.dialogs.slice(-2).map((d) => d.message), [REPLACE_ENCRYPTED, "Encrypted backup restored."]);
      assert.deepEqual(await names(host), expected);
    }
  } finally {
    await app.close();
  }
});

const ONLINE = JSON.stringify({
  id: "org-42",
  name: `Online <b>Church</b> & Co`,
  households: [{ id: "h-web", name: "Web home" }],
  people: [
    { id: "p-wanda", householdId: "h-web", firstName: "Wanda", lastName: "Web", email: "w@example.org" },
    { id: "p-walt", firstName: "Walt", lastName: "Web", active: false },
  ],
  funds: [{ id: "f-web", name: "Web fund" }],
  givingCategories: [{ id: "c-web", fundId: "f-web" }],
  contributionBatches: [
    {
      date: "2026-02-01T09:00:00Z",
      contributions: [
        { id: "g-1", personId: "p-wanda", categoryId: "c-web", amountCents: 1234, type: "CARD" },
        { id: "g-2", personId: "p-walt", amountCents: 500 },
      ],
    },
  ],
  pledges: [{ id: "pl-1", personId: "p-wanda", categoryId: "c-web", amountCents: 10000, notes: "Build" }],
  events: [],
});

test("web-edition file: preview, confirmations, merge import, then the duplicate in replace mode", LIMIT, async (t) => {
  const app = await openApp();
  try {
    const { host, page } = app;
    await seeded(app);
    const preview = page.locator("#online-preview");
    const askImport = "Import 2 people and 2 gifts from Online <b>Church</b> & Co?";
    const askDuplicate = "This backup was imported before. Replace existing data?";

    // Not JSON: the preview's refusal in an alert.
    let dialogs = await app.act([], () => chooseFile(app, "import-online", "bad.json", "{not json"));
    assert.deepEqual(dialogs.map((d) => [d.type, d.message]), [["alert", "Invalid JSON."]]);

    // Cancel at the one confirmation: previewed only, the preview stays shown.
    let n = app.calls.length;
    dialogs = await app.act([false], () => chooseFile(app, "import-online", "online.json", ONLINE));
    assert.deepEqual(app.callsSince(n), ["preview_online_import"]);
    assert.deepEqual(app.calls[n].args, { backup_json: ONLINE });
    assert.deepEqual(dialogs.map((d) => [d.type, d.message]), [["confirm", askImport]]);
    const first = await host.call("preview_online_import", { backup_json: ONLINE });
    assert.equal(first.duplicate, false);
    assert.equal(await preview.textContent(), JSON.stringify(first, null, 2));
    assert.equal(await preview.locator("b").count(), 0);

    // Merge import (not seen before): the earlier gift makes the totals differ.
    n = app.calls.length;
    dialogs = await app.act([true, true], () => chooseFile(app, "import-online", "online.json", ONLINE));
    assert.deepEqual(app.callsSince(n).slice(0, 2), ["preview_online_import", "import_online_backup"]);
    assert.deepEqual(app.calls[n + 1].args, { backup_json: ONLINE, replace: false });
    assert.deepEqual(dialogs.map((d) => d.message), [askImport, "Import complete — contribution totals differ; review reports."]);
    assert.deepEqual(await names(host), ["Bob Brown", "Ada Lovelace", "Walt Web", "Wanda Web"]);

    // The same file again: two confirmations; Cancel at either sends no import.
    for (const answers of [[false], [true, false]]) {
      await backupTab(app);
      n = app.calls.length;
      dialogs = await app.act(answers, () => chooseFile(app, "import-online", "online.json", ONLINE));
      assert.deepEqual(app.callsSince(n), ["preview_online_import"]);
      assert.deepEqual(dialogs.map((d) => d.message), [askDuplicate, askImport].slice(0, answers.length));
      assert.equal(JSON.parse(await preview.textContent()).duplicate, true);
    }
    n = app.calls.length;
    dialogs = await app.act([true, true, true], () => chooseFile(app, "import-online", "online.json", ONLINE));
    assert.deepEqual(app.calls[n + 1], { command: "import_online_backup", args: { backup_json: ONLINE, replace: true } });
    assert.deepEqual(dialogs.map((d) => d.message), [askDuplicate, askImport, "Import complete — totals reconciled."]);
    const members = await host.call("list_members");
    assert.deepEqual(
      members.map((m) => [m.id, m.household_id, m.first_name, m.email, m.active, m.giving_total_cents]),
      [
        ["p-walt", null, "Walt", null, false, 500],
        ["p-wanda", "h-web", "Wanda", "w@example.org", true, 1234],
      ],
    );
    // Reloaded onto the Giving tab, the imported names shown as text.
    await page.locator("#give-form").waitFor();
    assert.deepEqual(await page.locator("#give-form select[name=member] option").allTextContents(), ["Web, Walt", "Web, Wanda"]);
  } finally {
    await app.close();
  }
});
