// Amberwickfold Desktop page: draws every screen with DOM nodes (values always go in as text)
// and reaches the back end only through the desktop shell's invoke bridge.

// ---- bridge and API ----

function invoke(command, args = {}) {
  const bridge = window.__AMBERWICKFOLD__;
  if (!bridge || typeof bridge.invoke !== "function") {
    return Promise.reject("The desktop bridge window.__AMBERWICKFOLD__.invoke is not available.");
  }
  try {
    return Promise.resolve(bridge.invoke(command, args));
  } catch (error) {
    return Promise.reject(error);
  }
}

// Offers a command's text result as a download named `name`. The desktop bridge saves it
// through the window's own save dialog, so a backup of many megabytes never enters the page;
// any other bridge's text is offered from the page.
async function offerResult(command, args, name) {
  const bridge = window.__AMBERWICKFOLD__;
  if (bridge && typeof bridge.download === "function") {
    await bridge.download(command, args, name);
    return;
  }
  offerDownload(await invoke(command, args), name);
}

const api = {
  getBootstrapState: () => invoke("get_bootstrap_state"),
  setupChurch: (name, pin) => invoke("setup_church", { name, admin_pin: pin }),
  unlockSession: (pin) => invoke("unlock_session", { admin_pin: pin }),
  lockSession: () => invoke("lock_session"),
  listHouseholds: () => invoke("list_households"),
  createHousehold: (name) => invoke("create_household", { name }),
  listMembers: () => invoke("list_members"),
  createMember: (first, last, household) =>
    invoke("create_member", {
      first_name: first,
      last_name: last,
      household_id: household ?? null,
      email: null,
      phone: null,
    }),
  // A name edit must not touch the rest of the member, so the caller passes the held values on.
  updateMember: ({ id, firstName, lastName, householdId, email, phone, active }) =>
    invoke("update_member", {
      id,
      first_name: firstName,
      last_name: lastName,
      household_id: householdId ?? null,
      email: email ?? null,
      phone: phone ?? null,
      active,
    }),
  listFunds: () => invoke("list_funds"),
  listContributions: (limit) => invoke("list_contributions", { limit }),
  recordContribution: ({ memberId, fundId, amountCents, giftDate, method, memo, pledgeId }) =>
    invoke("record_contribution", {
      member_id: memberId,
      fund_id: fundId,
      amount_cents: amountCents,
      gift_date: giftDate,
      method,
      memo: memo ?? null,
      pledge_id: pledgeId ?? null,
    }),
  correctContribution: ({ id, amountCents, giftDate, fundId, memo }) =>
    invoke("correct_contribution", {
      id,
      amount_cents: amountCents,
      gift_date: giftDate,
      fund_id: fundId,
      memo: memo ?? null,
    }),
  voidContribution: (id, reason) => invoke("void_contribution", { id, reason }),
  createPledge: ({ memberId, fundId, label, targetCents, startDate, endDate }) =>
    invoke("create_pledge", {
      member_id: memberId,
      fund_id: fundId,
      label,
      target_cents: targetCents,
      start_date: startDate,
      end_date: endDate ?? null,
    }),
  pledgeBalances: () => invoke("pledge_balances"),
  financialSummary: (from, to) => invoke("financial_summary", { from_date: from, to_date: to }),
  memberStatement: (memberId, year) => invoke("member_statement", { member_id: memberId, year }),
  listContributionAudit: (limit) => invoke("list_contribution_audit", { limit }),
  exportBackup: () => invoke("export_backup"),
  downloadBackup: (name) => offerResult("export_backup", {}, name),
  // `text` may be the chosen file itself: the bridge sends its text.
  importBackup: (text, replace) => invoke("import_backup", { backup_json: text, replace }),
  exportBackupEncrypted: (password) => invoke("export_backup_encrypted", { password }),
  downloadBackupEncrypted: (password, name) => offerResult("export_backup_encrypted", { password }, name),
  importBackupEncrypted: (text, password, replace) =>
    invoke("import_backup_encrypted", { backup_json: text, password, replace }),
  previewOnlineImport: (text) => invoke("preview_online_import", { backup_json: text }),
  importOnlineBackup: (text, replace) => invoke("import_online_backup", { backup_json: text, replace }),
};

// ---- helpers ----

function money(cents) {
  return "$" + (cents / 100).toFixed(2);
}

// The bridge refuses a null amount with its own message, which is what the user should see.
function dollarsToCents(entry) {
  const cents = Math.round(Number(entry) * 100);
  return Number.isFinite(cents) ? cents : null;
}

function today() {
  return new Date().toISOString().slice(0, 10);
}

function thisYear() {
  return new Date().getFullYear();
}

function errorText(error) {
  if (typeof error === "string") return error;
  if (error && typeof error.message === "string") return error.message;
  return String(error);
}

function fieldText(form, name) {
  const value = new FormData(form).get(name);
  return value === null ? "" : String(value);
}

// Builds an element; strings among the children become text nodes, so nothing is parsed as HTML.
function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (value === undefined || value === null || value === false) continue;
    if (key === "class") node.className = value;
    else if (key.startsWith("on")) node.addEventListener(key.slice(2), value);
    else node.setAttribute(key, value === true ? "" : String(value));
  }
  for (const child of children.flat()) {
    if (child === undefined || child === null || child === false) continue;
    node.append(typeof child === "string" ? child : child instanceof Node ? child : String(child));
  }
  return node;
}

// A value from the records, isolated so that its writing direction (or a stray override
// character in it) cannot reorder the text around it.
function isolated(value) {
  return el("bdi", {}, value ?? "");
}

// A date, status or audit action from the records: isolated, and kept on one line.
function oneLine(value) {
  return el("bdi", { class: "one-line" }, value ?? "");
}

function field(label, input) {
  return el("label", {}, label, input);
}

function table(headings, rows, className) {
  return el(
    "table",
    { class: className },
    el("thead", {}, el("tr", {}, headings.map((h) => el("th", {}, h)))),
    el("tbody", {}, rows.map((cells) => el("tr", {}, cells.map((c) => el("td", {}, c))))),
  );
}

// ---- long lists ----

// Rows drawn beyond each edge of the window, so that a quick scroll or a Tab to the next row's
// button finds it already there.
const ROWS_MARGIN_PX = 1200;

// The lists showing their rows in view, each with what stops it.
const listsInView = new Map();

// Holds in `list` only its rows near the window's view of the page, of `count` rows made by
// `makeRow(index)`; the space of the rows above and below is kept by `gaps.set(above, below)`,
// so the page is as long as with every row drawn and any row is reached by scrolling to it;
// `gaps.top()` is where the first row would be. Rows keep their order and their index (`mark`).
// A row's height is measured once it is drawn; a row not yet drawn counts as the average of those
// measured. Rows that stay in view across a scroll are kept, and with them the focus on a button
// in them. It stops once the list leaves the document: at its next scroll or resize, or when the
// next list starts.
function showRowsInView(list, count, makeRow, gaps, mark) {
  for (const [other, stopOther] of listsInView) {
    if (!other.isConnected) {
      stopOther.abort();
      listsInView.delete(other);
    }
  }
  const heights = new Float64Array(count);
  let measured = 0;
  let measuredTotal = 0;
  let first = 0;
  let last = 0;
  const guess = () => (measured > 0 ? measuredTotal / measured : 40);
  const height = (index) => heights[index] || guess();
  const made = (index) => {
    const row = makeRow(index);
    mark(row, index);
    return row;
  };
  const range = (from, to) => {
    const rows = document.createDocumentFragment();
    for (let i = from; i < to; i++) rows.append(made(i));
    return rows;
  };
  const stop = new AbortController();
  listsInView.set(list, stop);

  function update() {
    if (!list.isConnected) {
      stop.abort();
      listsInView.delete(list);
      return;
    }
    // Where the view lies from the top of the first row.
    const top = -gaps.top();
    const from = top - ROWS_MARGIN_PX;
    const to = top + window.innerHeight + ROWS_MARGIN_PX;
    let newFirst = 0;
    let y = 0;
    while (newFirst < count && y + height(newFirst) <= from) y += height(newFirst++);
    let newLast = newFirst;
    while (newLast < count && y < to) y += height(newLast++);

    if (newFirst >= last || newLast <= first) {
      list.replaceChildren(range(newFirst, newLast));
    } else {
      for (let i = first; i < newFirst; i++) list.firstElementChild.remove();
      for (let i = last; i > newLast; i--) list.lastElementChild.remove();
      if (newFirst < first) list.prepend(range(newFirst, first));
      if (newLast > last) list.append(range(last, newLast));
    }
    first = newFirst;
    last = newLast;

    let index = first;
    for (const row of list.children) {
      const h = row.getBoundingClientRect().height;
      if (heights[index] === 0) {
        measured++;
        measuredTotal += h;
      } else {
        measuredTotal += h - heights[index];
      }
      heights[index++] = h;
    }
    let above = 0;
    for (let i = 0; i < first; i++) above += height(i);
    let below = 0;
    for (let i = last; i < count; i++) below += height(i);
    gaps.set(above, below);
  }

  window.addEventListener("scroll", update, { passive: true, signal: stop.signal });
  // A new width wraps rows anew: every height is measured again.
  window.addEventListener(
    "resize",
    () => {
      heights.fill(0);
      measured = 0;
      measuredTotal = 0;
      update();
    },
    { signal: stop.signal },
  );
  update();
}

// A list of many items, the items beyond the view kept as its padding.
function showItemsInView(list, count, makeItem) {
  const gaps = {
    top: () => list.getBoundingClientRect().top,
    set(above, below) {
      list.style.paddingTop = `${above}px`;
      list.style.paddingBottom = `${below}px`;
    },
  };
  showRowsInView(list, count, makeItem, gaps, (item, index) => {
    item.setAttribute("aria-posinset", index + 1);
    item.setAttribute("aria-setsize", count);
  });
}

// A table of many rows: its body holds only the rows near the view, and an empty row at the end
// of its head and one in its foot keep the space of the others. Its columns are sized by its
// headings (see app.css), so that they stay as they are whichever rows are drawn.
function tableInView(headings, count, makeCells, className) {
  const gap = () => el("tr", { class: "row-gap", "aria-hidden": "true" }, el("td", { colspan: headings.length }));
  const gapAbove = gap();
  const gapBelow = gap();
  const body = el("tbody");
  const node = el(
    "table",
    { class: className, "aria-rowcount": count + 1 },
    el("thead", {}, el("tr", { "aria-rowindex": 1 }, headings.map((h) => el("th", {}, h))), gapAbove),
    body,
    el("tfoot", {}, gapBelow),
  );
  const gaps = {
    top: () => gapAbove.getBoundingClientRect().top,
    set(above, below) {
      gapAbove.firstChild.style.height = `${above}px`;
      gapBelow.firstChild.style.height = `${below}px`;
    },
  };
  // Its rows are drawn once it is in the document, where they can be measured.
  const show = () =>
    showRowsInView(
      body,
      count,
      (index) => el("tr", {}, makeCells(index).map((c) => el("td", {}, c))),
      gaps,
      (row, index) => row.setAttribute("aria-rowindex", index + 2),
    );
  return { table: node, show };
}

// Whether two member lists name the same members in the same order, so that member options
// made for one serve the other.
function sameMemberNames(a, b) {
  if (a === b) return true;
  if (!a || !b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    if (a[i].id !== b[i].id || a[i].last_name !== b[i].last_name || a[i].first_name !== b[i].first_name) return false;
  }
  return true;
}

// The member options last built, cloned while the member list names the same members in the
// same order: a church's ten thousand options are then copied by the engine, not built again.
const memberOptionsMade = { members: null, options: null };

function memberOptions() {
  if (!sameMemberNames(memberOptionsMade.members, held.members)) {
    const options = document.createDocumentFragment();
    for (const m of held.members) options.append(el("option", { value: m.id }, `${m.last_name}, ${m.first_name}`));
    memberOptionsMade.options = options;
  }
  memberOptionsMade.members = held.members;
  return memberOptionsMade.options.cloneNode(true);
}

// Options as [value, text] pairs, and the option elements of such a list.
function fundOptions(funds) {
  return funds.map((f) => [f.id, f.name]);
}

function optionElements(list) {
  return list.map(([value, text]) => el("option", { value }, text));
}

// A modal prompt with a masked entry (window.prompt cannot hide what is typed).
// Resolves with the entry, or null when cancelled; given `whileShown`, it runs that with the
// entry (or null) first, the prompt still shown, and resolves or rejects as that does once the
// prompt is gone: the page redrawn after it then replaces the prompt in one repaint, rather than
// being painted once without the prompt and again when drawn. It is modal by its own means: a
// cover over the page takes the clicks, and the focus is kept in the prompt. A dialog shown modal
// by the engine makes the rest of the page inert, and opening and closing it restyles every
// element (a church's ten thousand member options with them); the command asked for need not
// wait behind that.
function maskedPrompt(title, whileShown = (entry) => entry) {
  return new Promise((resolve, reject) => {
    const input = el("input", { type: "password", name: "secret", autocomplete: "off" });
    // A press on the cover neither reaches the page nor takes the focus from the prompt.
    const cover = el("div", { class: "masked-prompt-cover", onmousedown: (event) => event.preventDefault() });
    const dialog = el("dialog", { class: "masked-prompt", "aria-modal": "true" });
    const stop = new AbortController();
    const before = document.activeElement;
    let answered = false;
    const answer = (entry) => {
      if (answered) return;
      answered = true;
      const close = () => {
        stop.abort();
        // Closing puts the focus back where it was, unless that control was drawn anew while
        // the prompt was shown (the Unlock button): then nothing is focused, and the next Tab
        // starts from the top of the page.
        if (!before.isConnected && dialog.contains(document.activeElement)) document.activeElement.blur();
        dialog.close();
        dialog.remove();
        cover.remove();
      };
      Promise.resolve()
        .then(() => whileShown(entry))
        .then(
          (result) => {
            close();
            resolve(result);
          },
          (error) => {
            close();
            reject(error);
          },
        );
    };
    const form = el(
      "form",
      { method: "dialog" },
      field(title, input),
      el(
        "div",
        {},
        el("button", { type: "submit", value: "ok" }, "OK"),
        " ",
        el("button", { type: "button", onclick: () => answer(null) }, "Cancel"),
      ),
    );
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      answer(input.value);
    });
    dialog.append(form);
    dialog.addEventListener("close", () => answer(null));
    dialog.addEventListener("keydown", (event) => {
      if (event.key === "Escape") {
        event.preventDefault();
        answer(null);
      } else if (event.key === "Tab") {
        // Tab and Shift+Tab go round the prompt's own controls.
        const controls = [...dialog.querySelectorAll("input, button")];
        const at = controls.indexOf(document.activeElement);
        const next = (at + (event.shiftKey ? controls.length - 1 : 1)) % controls.length;
        event.preventDefault();
        controls[at < 0 ? 0 : next].focus();
      }
    });
    // Focus that leaves the prompt (a click on the cover, the window given the focus again)
    // comes back to its entry.
    document.addEventListener(
      "focusin",
      (event) => {
        if (!dialog.contains(event.target)) input.focus();
      },
      { signal: stop.signal },
    );
    document.body.append(cover, dialog);
    dialog.show();
    input.focus();
  });
}

function offerDownload(text, name) {
  const url = URL.createObjectURL(new Blob([text], { type: "application/json" }));
  const link = el("a", { href: url, download: name });
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// Resolves once a frame showing the document as it is now has been drawn. A native dialog
// blocks drawing while it is open, so whatever it asks about must be painted before it opens.
// A hidden window draws no frames; the wait is capped so the question still comes.
function painted() {
  return new Promise((resolve) => {
    const cap = setTimeout(resolve, 1000);
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(cap);
        resolve();
      }, 0),
    );
  });
}

// Runs an action, showing its failure text in an alert.
async function guarded(action) {
  try {
    await action();
  } catch (error) {
    window.alert(errorText(error));
  }
}

// The moment of the user's click or key being handled now, by the event's own clock; null when
// no input is being handled (a file chosen). The window holds input that arrives while a command
// runs and hands it on afterwards, so only the event's time tells a click made during the
// command from one made after it. A time that is not from this page's clock (in the future, or
// minutes old) counts as now.
let inputTime = null;
for (const type of ["click", "keydown", "keypress"]) {
  window.addEventListener(
    type,
    (event) => {
      const now = performance.now();
      const lag = now - event.timeStamp;
      inputTime = event.isTrusted && lag > -1000 && lag < 120000 ? event.timeStamp : now;
      // A form is submitted within the click's or key's own task.
      setTimeout(() => (inputTime = null), 0);
    },
    true,
  );
}

const actionRuns = new Map();

// Runs `run` as the action `name` unless that action is running, or the input that asks for it
// was made while its last run went on: one click, one command.
async function exclusive(name, run) {
  const asked = inputTime;
  const last = actionRuns.get(name);
  if (last && (last.running || (asked !== null && asked > last.startedBy && asked <= last.ended))) return;
  const entry = { running: true, startedBy: asked ?? performance.now(), ended: Infinity };
  actionRuns.set(name, entry);
  try {
    await run();
  } finally {
    entry.running = false;
    entry.ended = performance.now();
  }
}

// After a save the redraw would leave the focus on the page body, where the next Tab reaches the
// header's Lock button; entry goes on from the form's first field instead.
function focusFirstField(formId) {
  const form = document.getElementById(formId);
  const first = form && form.elements[0];
  if (first) first.focus();
}

// One action of the user: its failure is shown in an alert, and it runs once per click.
function act(name, action) {
  return exclusive(name, () => guarded(action));
}

// ---- held values and reload ----

const held = { bootstrap: null, members: [], gifts: [] };
let root = null;
// Each panel draw takes a new ticket; a slower, older draw that finishes later is dropped.
let panelTicket = 0;
// The ticket of the Giving draw that last put its panel in place.
let givingPlaced = 0;

async function reload() {
  held.bootstrap = await api.getBootstrapState();
  if (held.bootstrap.church_configured) {
    held.members = await api.listMembers();
    held.gifts = await api.listContributions(100);
  }
  await drawPage();
}

async function drawPage() {
  if (!held.bootstrap.church_configured) {
    drawSetup();
    return;
  }
  drawMain();
  await drawPanel("giving", { afterReload: true });
}

// ---- setup screen ----

function drawSetup() {
  panelTicket++;
  const form = el(
    "form",
    { id: "setup-form", class: "card" },
    field("Church name", el("input", { name: "name", type: "text", required: true })),
    field("Admin PIN (6+ chars)", el("input", { name: "pin", type: "password", required: true, minlength: 6 })),
    el("button", { type: "submit" }, "Create local profile"),
  );
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    act("setup", async () => {
      await api.setupChurch(fieldText(form, "name"), fieldText(form, "pin"));
      await reload();
    });
  });
  root.replaceChildren(
    el(
      "div",
      { class: "shell" },
      el("h1", {}, "Amberwickfold Desktop"),
      el("p", { class: "muted" }, "First launch — works offline. Set up your local church profile."),
      form,
    ),
  );
}

// ---- main screen ----

const TABS = [
  ["giving", "Giving"],
  ["people", "People"],
  ["pledges", "Pledges"],
  ["reports", "Reports"],
  ["backup", "Backup"],
];

// Draws the main screen. When it is already shown, only its header is drawn anew and the tab
// marks are set back to Giving: the panel is kept for the Giving draw that follows, which can then
// keep what has not changed in it (a church's member select above all).
function drawMain() {
  const b = held.bootstrap;
  const lockButton = b.session_unlocked
    ? el("button", { id: "lock-btn", type: "button", onclick: onLock }, "Lock")
    : el("button", { id: "unlock-btn", type: "button", onclick: onUnlock }, "Unlock");
  const header = el(
    "header",
    { class: "top" },
    el(
      "div",
      {},
      el("h1", {}, isolated(b.church_name)),
      el("p", { class: "muted" }, "Local SQLite · ", b.session_unlocked ? "Unlocked" : "Locked"),
      el("p", { class: "muted", style: "font-size: 0.75rem" }, "Database: ", isolated(b.db_path)),
    ),
    lockButton,
  );
  const shown = root.querySelector(":scope > .shell > header.top");
  if (shown && document.getElementById("panel")) {
    shown.replaceWith(header);
    for (const button of root.querySelectorAll("nav.tabs button[data-tab]")) {
      button.classList.toggle("active", button.dataset.tab === "giving");
    }
    return;
  }
  const tabs = el(
    "nav",
    { class: "tabs" },
    TABS.map(([key, caption]) =>
      el("button", { type: "button", "data-tab": key, class: key === "giving" ? "active" : null }, caption),
    ),
  );
  tabs.addEventListener("click", (event) => {
    const button = event.target.closest("button[data-tab]");
    if (!button) return;
    for (const other of tabs.querySelectorAll("button")) other.classList.remove("active");
    button.classList.add("active");
    drawPanel(button.dataset.tab);
  });
  root.replaceChildren(el("div", { class: "shell" }, header, tabs, el("section", { id: "panel" })));
}

// The section the Giving panel is drawn in. While another tab is shown it stays in the document,
// its cards kept as they were laid out: taken out and put back, WebKit would measure each of a
// church's ten thousand member options again when it is shown, and hidden by a property that its
// contents inherit (visibility, inert, content-visibility) it would restyle every one of them,
// both when hidden and when shown. So it is hidden by its own box only (see .kept-panel), out of
// the accessibility tree, its controls out of the Tab order.
let givingSection = null;

function keepHidden(section, hidden) {
  section.classList.toggle("kept-panel", hidden);
  if (hidden) section.setAttribute("aria-hidden", "true");
  else section.removeAttribute("aria-hidden");
  // None of the page's controls has a tab index of its own.
  for (const control of section.querySelectorAll("input, select, button")) {
    if (hidden) control.tabIndex = -1;
    else control.removeAttribute("tabindex");
  }
}

// The panel element that `key`'s panel is put in now, the one shown: Giving is drawn again into
// its own section, which becomes the panel again; another tab hides the Giving section and is
// drawn into a section of its own after it.
function panelFor(key) {
  const panel = document.getElementById("panel");
  if (givingSection && !givingSection.isConnected) givingSection = null;
  if (key === "giving") {
    if (givingSection && givingSection !== panel) {
      panel.remove();
      keepHidden(givingSection, false);
      givingSection.id = "panel";
    }
    givingSection = document.getElementById("panel");
    return givingSection;
  }
  if (panel !== givingSection) return panel;
  panel.removeAttribute("id");
  keepHidden(panel, true);
  const other = el("section", { id: "panel" });
  panel.after(other);
  return other;
}

function onUnlock() {
  act("session", async () => {
    await maskedPrompt("Admin PIN", async (pin) => {
      if (!pin) return;
      await api.unlockSession(pin);
      await afterSessionChange(true);
    });
  });
}

function onLock() {
  act("session", async () => {
    await api.lockSession();
    await afterSessionChange(false);
  });
}

// The lock or unlock that just succeeded is the back end's own word on the session, so the
// header shows it even when the reload after it fails; the panel is left empty then rather
// than drawn for the old state.
async function afterSessionChange(unlocked) {
  held.bootstrap = { ...held.bootstrap, session_unlocked: unlocked };
  try {
    await reload();
  } catch (error) {
    panelTicket++;
    if (held.bootstrap.church_configured) {
      drawMain();
      document.getElementById("panel").replaceChildren();
    } else {
      drawSetup();
    }
    throw error;
  }
}

const PANELS = {
  giving: drawGiving,
  people: drawPeople,
  pledges: drawPledges,
  reports: drawReports,
  backup: drawBackup,
};

// Draws a tab's panel; a failing call while drawing is shown in an alert. After a reload the
// panel still shows the state before it, which a draw that fails before drawing leaves empty.
async function drawPanel(key, { afterReload = false } = {}) {
  const ticket = ++panelTicket;
  const current = () => ticket === panelTicket;
  const panel = document.getElementById("panel");
  if (!panel) return;
  try {
    await PANELS[key](() => panelFor(key), current);
  } catch (error) {
    if (!current()) return;
    if (afterReload && givingPlaced !== ticket) document.getElementById("panel").replaceChildren();
    window.alert(errorText(error));
  }
}

// After a change: reload (which draws Giving), then the action's own panel; Giving is not
// drawn a second time, so its calls are not sent twice.
async function afterChange(key) {
  await reload();
  if (key !== "giving") await drawPanel(key);
}

// ---- Giving ----

async function drawGiving(place, current) {
  const balances = await api.pledgeBalances();
  if (!current()) return;
  // The funds are asked for next and taken in before the panel is drawn, so that the panel and
  // its fund options are laid out and painted once; a refusal is still shown after the panel.
  const funds = await api.listFunds().then(
    (list) => ({ list }),
    (error) => ({ error }),
  );
  if (!current()) return;
  const panel = place();
  const openPledges = balances.filter((p) => p.outstanding_cents > 0);
  const canChange = held.bootstrap.session_unlocked === true;

  // A Giving panel already shown keeps its banner, as it keeps its cards (below).
  const givingShown = givingDrawn.card !== null && givingDrawn.card.parentNode === panel;
  const parts = [];
  if (!canChange) {
    parts.push(
      (givingShown && panel.querySelector(":scope > .banner.warn")) ||
        el(
          "div",
          { class: "banner warn" },
          "The session is locked. Unlock with your admin PIN before recording gifts or making changes.",
        ),
    );
  }
  const record = recordOfferingCard(panel, canChange, openPledges);
  parts.push(record.card);

  const history = historyCard(panel, canChange);
  parts.push(history);
  if (record.card.parentNode === panel) {
    // The kept cards stay in the document: taken out and put back, the member select would be
    // laid out again, option by option, and every row of the history.
    placeInOrder(panel, parts);
  } else {
    panel.replaceChildren(...parts);
  }
  givingPlaced = panelTicket;

  if ("error" in funds) {
    record.fundSelect.replaceChildren();
    throw funds.error;
  }
  setOptions(record.fundSelect, fundOptions(funds.list));
}

// The "History" card: the one in the panel is kept, and in it the row of each gift that is shown
// as before; only new and changed rows are made and put in place, and a kept row whose gift can
// now be changed (or no longer) has its buttons put in (or taken out).
const historyDrawn = { card: null, body: null, rows: new Map(), changeable: new WeakMap() };

function historyCard(panel, canChange) {
  const rowKey = (g) => JSON.stringify([g.id, g.gift_date, g.member_name, g.fund_name, g.amount_cents, g.status]);
  const actions = (g) =>
    g.status === "POSTED" && canChange
      ? [
          el("button", { type: "button", onclick: () => onCorrect(g.id) }, "Correct"),
          " ",
          el("button", { type: "button", onclick: () => onVoid(g.id) }, "Void"),
        ]
      : [];
  const makeRow = (g) =>
    el(
      "tr",
      {},
      [
        oneLine(g.gift_date),
        isolated(g.member_name),
        isolated(g.fund_name),
        money(g.amount_cents),
        oneLine(g.status),
        actions(g),
      ].map((c) => el("td", {}, c)),
    );
  const kept = historyDrawn.card && historyDrawn.card.parentNode === panel;
  if (!kept) {
    historyDrawn.body = el("tbody");
    historyDrawn.card = el(
      "div",
      { class: "card" },
      el("h2", {}, "History"),
      el(
        "table",
        { class: "history" },
        el("thead", {}, el("tr", {}, ["Date", "Member", "Fund", "Amount", "Status", ""].map((h) => el("th", {}, h)))),
        historyDrawn.body,
      ),
    );
    historyDrawn.rows = new Map();
  }
  const rows = new Map();
  const wanted = held.gifts.map((g) => {
    const key = rowKey(g);
    let row = rows.has(key) ? null : historyDrawn.rows.get(key);
    if (!row) row = makeRow(g);
    else if (historyDrawn.changeable.get(row) !== canChange) row.lastElementChild.replaceChildren(...actions(g));
    historyDrawn.changeable.set(row, canChange);
    if (!rows.has(key)) rows.set(key, row);
    return row;
  });
  placeInOrder(historyDrawn.body, wanted);
  historyDrawn.rows = rows;
  return historyDrawn.card;
}

// Makes `parent`'s children exactly `wanted`, in order, moving as few as it can: a node kept in
// place is not laid out again.
function placeInOrder(parent, wanted) {
  const keep = new Set(wanted);
  for (const child of [...parent.children]) if (!keep.has(child)) child.remove();
  let at = parent.firstElementChild;
  for (const node of wanted) {
    if (node === at) at = at.nextElementSibling;
    else parent.insertBefore(node, at);
  }
}

// Gives `select` exactly these options, the first one chosen, as a new select would have them;
// options that are already the same stay, so the select is not measured again.
function setOptions(select, list) {
  const shown = select.options;
  const same = shown.length === list.length && list.every(([value, text], i) => shown[i].value === value && shown[i].textContent === text);
  if (!same) select.replaceChildren(...optionElements(list));
  else if (select.selectedIndex !== 0) select.selectedIndex = 0;
}

function pledgeChoices(openPledges) {
  return [
    ["", "— none —"],
    ...openPledges.map((p) => [p.pledge_id, `${p.member_name}: ${p.label} (${money(p.outstanding_cents)} left)`]),
  ];
}

// The Giving form last drawn and the member list its member select was made for.
const givingDrawn = { card: null, members: null };

// The "Record offering" card. The one already in the panel is kept while its member select names
// the held members: its fields are set back as a new form would have them, its pledge choices
// and Save button drawn for now, its fund select emptied for the funds to come.
function recordOfferingCard(panel, canChange, openPledges) {
  const shown = givingDrawn.card;
  if (shown && shown.parentNode === panel && held.members.length > 0 && sameMemberNames(givingDrawn.members, held.members)) {
    const form = shown.querySelector("#give-form");
    form.elements.date.defaultValue = today();
    for (const input of form.querySelectorAll("input")) input.value = input.defaultValue;
    // Not form.reset(): WebKit then measures each of a church's ten thousand options again.
    if (form.elements.member.selectedIndex !== 0) form.elements.member.selectedIndex = 0;
    setOptions(form.elements.pledge, pledgeChoices(openPledges));
    form.querySelector('button[type="submit"]').disabled = !canChange;
    givingDrawn.members = held.members;
    return { card: shown, fundSelect: form.elements.fund };
  }

  const fundSelect = el("select", { id: "fund-select", name: "fund" });
  const card = el("div", { class: "card" }, el("h2", {}, "Record offering"));
  givingDrawn.card = card;
  givingDrawn.members = held.members;
  if (held.members.length === 0) {
    card.append(el("p", { class: "muted" }, "Add members on the People tab before recording gifts."));
    return { card, fundSelect };
  }
  const memberSelect = el("select", { name: "member" }, memberOptions());
  const pledgeSelect = el("select", { name: "pledge" });
  setOptions(pledgeSelect, pledgeChoices(openPledges));
  // Required only once the options are in: WebKit checks a required select's validity again for
  // every option put in, which takes seconds with a church's ten thousand members.
  memberSelect.required = true;
  const form = el(
    "form",
    { id: "give-form" },
    field("Member", memberSelect),
    field("Fund", fundSelect),
    field("Apply to pledge (optional)", pledgeSelect),
    field("Amount ($)", el("input", { name: "amount", type: "number", step: "0.01", min: "0.01", required: true })),
    field("Date", el("input", { name: "date", type: "date", required: true, value: today() })),
    field("Method", el("input", { name: "method", type: "text", value: "CASH" })),
    el("button", { type: "submit", disabled: !canChange }, "Save offering"),
  );
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    const pledge = fieldText(form, "pledge");
    act("record", async () => {
      await api.recordContribution({
        memberId: fieldText(form, "member"),
        fundId: fieldText(form, "fund"),
        amountCents: dollarsToCents(fieldText(form, "amount")),
        giftDate: fieldText(form, "date"),
        method: fieldText(form, "method"),
        memo: null,
        pledgeId: pledge === "" ? null : pledge,
      });
      await afterChange("giving");
      focusFirstField("give-form");
    });
  });
  card.append(form);
  return { card, fundSelect };
}

function onVoid(id) {
  act("change-gift", async () => {
    const reason = window.prompt("Reason for void? (at least 3 characters)");
    if (!reason || [...reason.trim()].length < 3) return;
    await api.voidContribution(id, reason);
    await afterChange("giving");
  });
}

function onCorrect(id) {
  act("change-gift", async () => {
    const gift = held.gifts.find((g) => g.id === id);
    if (!gift) return;
    const entry = window.prompt("New amount ($)", String(gift.amount_cents / 100));
    if (entry === null || entry === "") return;
    await api.correctContribution({
      id: gift.id,
      amountCents: dollarsToCents(entry),
      giftDate: gift.gift_date,
      fundId: gift.fund_id,
      memo: gift.memo,
    });
    await afterChange("giving");
  });
}

// ---- People ----

async function drawPeople(place) {
  const panel = place();
  const form = el(
    "form",
    { id: "member-form" },
    field("First", el("input", { name: "first", type: "text", required: true })),
    field("Last", el("input", { name: "last", type: "text", required: true })),
    el("button", { type: "submit" }, "Add"),
  );
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    act("add-member", async () => {
      await api.createMember(fieldText(form, "first"), fieldText(form, "last"), null);
      await afterChange("people");
      focusFirstField("member-form");
    });
  });
  // One handler for the whole list; each button names its member by position in this list.
  const members = held.members;
  const list = el("ul", { class: "member-list" });
  list.addEventListener("click", (event) => {
    const button = event.target.closest("button[data-member]");
    if (button) onEditName(members[Number(button.dataset.member)]);
  });
  panel.replaceChildren(
    el("div", { class: "card" }, el("h2", {}, "Add member"), form),
    el("div", { class: "card" }, el("h2", {}, "Members"), list),
  );
  showItemsInView(list, members.length, (index) => {
    const m = members[index];
    return el(
      "li",
      {},
      isolated(m.last_name),
      ", ",
      isolated(m.first_name),
      ` — lifetime ${money(m.giving_total_cents)}`,
      " ",
      el("button", { type: "button", "data-member": index }, "Edit name"),
    );
  });
}

function onEditName(member) {
  act("edit-name", async () => {
    const firstName = window.prompt("First name", member.first_name);
    if (!firstName) return;
    const lastName = window.prompt("Last name", member.last_name);
    if (!lastName) return;
    await api.updateMember({
      id: member.id,
      firstName,
      lastName,
      householdId: member.household_id,
      email: member.email,
      phone: member.phone,
      active: member.active,
    });
    await afterChange("people");
  });
}

// ---- Pledges ----

async function drawPledges(place, current) {
  const balances = await api.pledgeBalances();
  const funds = await api.listFunds();
  if (!current()) return;
  const panel = place();
  const form = el(
    "form",
    { id: "pledge-form" },
    field("Member", el("select", { name: "member" }, memberOptions())),
    field("Fund", el("select", { name: "fund" }, optionElements(fundOptions(funds)))),
    field("Label", el("input", { name: "label", type: "text", required: true })),
    field("Target ($)", el("input", { name: "target", type: "number", step: "0.01", required: true })),
    field("Start", el("input", { name: "start", type: "date", value: today() })),
    el("button", { type: "submit" }, "Save pledge"),
  );
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    act("pledge", async () => {
      await api.createPledge({
        memberId: fieldText(form, "member"),
        fundId: fieldText(form, "fund"),
        label: fieldText(form, "label"),
        targetCents: dollarsToCents(fieldText(form, "target")),
        startDate: fieldText(form, "start"),
        endDate: null,
      });
      await afterChange("pledges");
    });
  });
  const list = tableInView(
    ["Member", "Pledge", "Paid", "Outstanding"],
    balances.length,
    (index) => {
      const p = balances[index];
      return [isolated(p.member_name), isolated(p.label), money(p.paid_cents), money(p.outstanding_cents)];
    },
    "balances",
  );
  panel.replaceChildren(
    el("div", { class: "card" }, el("h2", {}, "New pledge"), form),
    el("div", { class: "card" }, el("h2", {}, "Balances"), list.table),
  );
  list.show();
}

// ---- Reports ----

async function drawReports(place, current) {
  const year = thisYear();
  const summary = await api.financialSummary(`${year}-01-01`, `${year}-12-31`);
  const statement = held.members.length > 0 ? await api.memberStatement(held.members[0].id, year) : null;
  const audit = await api.listContributionAudit(30);
  if (!current()) return;
  const panel = place();

  const parts = [
    el(
      "div",
      { class: "card" },
      el("h2", {}, `${year} summary`),
      el("p", {}, "Grand total: ", el("strong", {}, money(summary.grand_total_cents))),
      el(
        "ul",
        {},
        summary.fund_totals.map((f) => el("li", {}, isolated(f.fund_name), `: ${money(f.total_cents)}`)),
      ),
    ),
  ];
  if (statement) {
    parts.push(
      el(
        "div",
        { class: "card" },
        el("h2", {}, "Contribution statement — ", isolated(statement.member_name)),
        el("p", {}, "Year total: ", el("strong", {}, money(statement.total_cents))),
        table(
          ["Date", "Fund", "Amount", "Status"],
          statement.lines.map((l) => [
            oneLine(l.gift_date),
            isolated(l.fund_name),
            money(l.amount_cents),
            oneLine(l.status),
          ]),
        ),
      ),
    );
  } else {
    parts.push(el("p", { class: "muted" }, "Add members and gifts to generate contribution statements."));
  }
  parts.push(
    el(
      "div",
      { class: "card" },
      el("h2", {}, "Audit trail (recent)"),
      table(
        ["When", "Action", "Contribution", "By"],
        audit.map((a) => [
          oneLine(a.created_at.slice(0, 19)),
          oneLine(a.action),
          [isolated(a.contribution_id.slice(0, 8)), "…"],
          isolated(a.actor),
        ]),
      ),
    ),
  );
  panel.replaceChildren(...parts);
}

// ---- Backup ----

function fileInput(id, onFile) {
  const input = el("input", { id, type: "file", accept: ".json,application/json" });
  input.addEventListener("change", () => {
    const file = input.files && input.files[0];
    if (!file) return;
    // Cleared so that choosing the same file again starts a new import.
    Promise.resolve(onFile(file)).finally(() => {
      input.value = "";
    });
  });
  return input;
}

async function drawBackup(place) {
  const panel = place();
  const preview = el("pre", { id: "online-preview", class: "muted" });
  panel.replaceChildren(
    el(
      "div",
      { class: "card" },
      el("h2", {}, "Local backup"),
      el(
        "p",
        { class: "muted" },
        "Unlock your PIN first. Encrypted backups use Argon2id + AES-256-GCM (password 8+ characters).",
      ),
      el("button", { id: "export-backup", type: "button", onclick: onExportPlain }, "Export plaintext backup"),
      " ",
      el("button", { id: "export-backup-enc", type: "button", onclick: onExportEncrypted }, "Export encrypted backup"),
      el("br"),
      el("label", { class: "file-label" }, "Import plaintext backup", fileInput("import-backup", onImportPlain)),
      " ",
      el(
        "label",
        { class: "file-label" },
        "Import encrypted backup",
        fileInput("import-backup-enc", onImportEncrypted),
      ),
    ),
    el(
      "div",
      { class: "card" },
      el("h2", {}, "Import from Amberwickfold Online"),
      el("p", { class: "muted" }, "Use JSON from Online → Backup & Restore. Preview before import."),
      el(
        "label",
        { class: "file-label" },
        "Online backup JSON",
        fileInput("import-online", (file) => onImportOnline(file, preview)),
      ),
      preview,
    ),
  );
}

function onExportPlain() {
  act("export-plain", async () => {
    await api.downloadBackup(`amberwickfold-desktop-backup-${today()}.json`);
  });
}

function onExportEncrypted() {
  return act("export-encrypted", async () => {
    const password = await maskedPrompt("Backup encryption password (8+ characters)");
    if (!password) return;
    await api.downloadBackupEncrypted(password, `amberwickfold-encrypted-backup-${today()}.json`);
  });
}

function onImportPlain(file) {
  return act("import-plain", async () => {
    // The file itself goes to the bridge, which reads it as text without a copy in the page.
    const replace = window.confirm("Replace all existing records? Choose Cancel to merge (if supported).");
    await api.importBackup(file, replace);
    await reload();
    window.alert("Import complete.");
  });
}

function onImportEncrypted(file) {
  return act("import-encrypted", async () => {
    const password = await maskedPrompt("Backup encryption password");
    if (!password) return;
    const replace = window.confirm(
      "Replace all existing records after restore? Cancel keeps current data if import fails.",
    );
    await api.importBackupEncrypted(file, password, replace);
    await reload();
    window.alert("Encrypted backup restored.");
  });
}

function onImportOnline(file, previewElement) {
  return act("import-online", async () => {
    const text = await file.text();
    const preview = await api.previewOnlineImport(text);
    previewElement.textContent = JSON.stringify(preview, null, 2);
    // The questions below are about this preview: it must be on screen behind them.
    previewElement.scrollIntoView({ block: "start" });
    await painted();
    if (preview.duplicate && !window.confirm("This backup was imported before. Replace existing data?")) return;
    if (
      !window.confirm(
        `Import ${preview.people} people and ${preview.contributions} gifts from ${preview.church_name}?`,
      )
    ) {
      return;
    }
    const result = await api.importOnlineBackup(text, preview.duplicate);
    await reload();
    window.alert(
      result.totals_match
        ? "Import complete — totals reconciled."
        : "Import complete — contribution totals differ; review reports.",
    );
  });
}

// ---- start ----

function start() {
  root = document.getElementById("app");
  if (!root) throw new Error("Missing #app");
  reload().catch((error) => {
    panelTicket++;
    root.replaceChildren(
      el(
        "div",
        { class: "banner warn" },
        el(
          "strong",
          {},
          "The desktop back end is unavailable. Open this page in the Amberwickfold Desktop program, not in a web browser.",
        ),
        el("br"),
        errorText(error),
      ),
    );
  });
}

start();
