// Injected into the real window by bench/window_steps_shim.c (never shipped). Plays the
// treasurer's steps on the page and times each one from the user's action to the second
// animation frame after the page has its answers in the document; every bridge call a step
// sends is reported, so bench/window_steps.py can replay the same calls through bridge-host.
// Reports go out as "print" messages: "call STEP JSON", "step STEP MS", "failed TEXT", "done".
(() => {
  if (location.protocol !== "app:") return;
  const shimHandler = window.webkit.messageHandlers.awfbench;
  const invokeHandler = window.webkit.messageHandlers.invoke;
  const shim = (text) => shimHandler.postMessage(text);
  const print = (text) => shim("print " + text);
  const PIN = "246810";
  const PASSWORD = "bench-password-1";

  // Every call the page sends, counted until it is answered (its fetched reply read, if any).
  // Large texts (a backup file) are reported as "@file" and replayed from the file the step chose.
  let pending = 0;
  let posted = 0;
  let step = "start";
  const waiters = [];
  const settle = () => {
    pending--;
    setTimeout(wake, 0);
  };
  const wake = () => {
    for (const waiter of waiters.splice(0)) waiter();
  };
  // The download handler's messages are the request after a line with the file's name.
  const counted = (handler, requestOf) => {
    const postMessage = handler.postMessage.bind(handler);
    handler.postMessage = (message) => {
      pending++;
      posted++;
      try {
        const request = JSON.parse(requestOf(message));
        for (const [key, value] of Object.entries(request.args || {})) {
          if (typeof value === "string" && value.length > 4096) request.args[key] = "@file";
        }
        print(`call ${step} ${JSON.stringify(request)}`);
      } catch (error) {
        print(`call ${step} unreadable`);
      }
      const sent = postMessage(message);
      sent.then(settle, settle);
      return sent;
    };
  };
  counted(invokeHandler, (message) => message);
  // (A build before the window saved exports itself has no download handler.)
  const downloads = window.webkit.messageHandlers.download;
  if (downloads) counted(downloads, (message) => message.slice(message.indexOf("\n") + 1));

  // A large reply is fetched after its message is answered: outstanding until its body is read.
  // A request posted with a chosen file as its body (the file after two lines: the argument's
  // key and the request) is reported like a message, its file as "@file".
  const realFetch = window.fetch.bind(window);
  const reportPosted = async (init) => {
    if (!init || !(init.body instanceof Uint8Array)) return;
    posted++;
    const [key, text] = new TextDecoder().decode(init.body.subarray(0, 65536)).split("\n");
    const request = JSON.parse(text);
    request.args[JSON.parse(key)] = "@file";
    print(`call ${step} ${JSON.stringify(request)}`);
  };
  window.fetch = (...request) => {
    pending++;
    return reportPosted(request[1]).then(() => realFetch(...request)).then(
      (response) => {
        const read = response.arrayBuffer.bind(response);
        response.arrayBuffer = () => read().finally(settle);
        return response;
      },
      (error) => {
        settle();
        throw error;
      },
    );
  };

  // Resolves once `condition` holds and no call is outstanding after a turn of the event loop.
  const quiet = (condition = () => true) =>
    new Promise((resolve) => {
      const check = () => {
        if (pending === 0 && condition()) resolve();
        else waiters.push(() => setTimeout(check, 0));
      };
      setTimeout(check, 0);
    });
  const appears = (selector) =>
    new Promise((resolve) => {
      const look = () => document.querySelector(selector);
      if (look()) return resolve(look());
      const observer = new MutationObserver(() => {
        if (look()) {
          observer.disconnect();
          resolve(look());
        }
      });
      observer.observe(document, { childList: true, subtree: true, attributes: true });
    });
  const frames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));

  // A step that sends `calls` calls at least: from the action to the second frame after the
  // last answer was taken in.
  async function timed(name, calls, action) {
    await quiet();
    await frames();
    step = name;
    const before = posted;
    const start = performance.now();
    action();
    await quiet(() => posted - before >= calls);
    await frames();
    await print(`step ${name} ${(performance.now() - start).toFixed(1)}`);
  }

  // Alerts and confirms answer themselves; an alert ends an import step.
  let alerted = null;
  window.alert = (text) => {
    const at = performance.now();
    if (alerted) alerted({ text: String(text), at });
  };
  window.confirm = () => true;
  const alertShown = () => new Promise((resolve) => (alerted = resolve));

  let dialogShown = null;
  window.__awfBenchDialog = (at) => dialogShown && dialogShown(at);

  let chosenAt = 0;
  document.addEventListener("change", () => (chosenAt = performance.now()), true);

  const click = (selector) => document.querySelector(selector).click();
  const tab = (key) => () => click(`button[data-tab="${key}"]`);
  async function answerPrompt(secret) {
    const input = await appears("dialog.masked-prompt input");
    input.value = secret;
    return input.closest("form").querySelector("button[type=submit]");
  }

  async function exportStep(name, button, password) {
    await quiet();
    await frames();
    step = name;
    const shown = new Promise((resolve) => (dialogShown = resolve));
    let start;
    if (password) {
      click(button);
      const ok = await answerPrompt(password);
      start = await shim("mark");
      ok.click();
    } else {
      start = await shim("mark");
      click(button);
    }
    const at = await shown;
    await print(`step ${name} ${(at - start).toFixed(1)}`);
  }

  async function importStep(name, input, path, password) {
    await click('button[data-tab="backup"]');
    await quiet();
    await frames();
    step = name;
    const done = alertShown();
    if (password) answerPrompt(password).then((ok) => ok.click());
    await shim(`choose ${input} ${path}`);
    const { text, at } = await done;
    await print(`alert ${name} ${JSON.stringify(text)}`);
    await print(`step ${name} ${(at - chosenAt).toFixed(1)}`);
  }

  async function run() {
    await appears("#fund-select option");
    await quiet();
    await frames();
    await print(`drawn ${(await shim("mark")).toFixed(1)}`);

    click("#unlock-btn");
    const ok = await answerPrompt(PIN);
    await timed("unlock", 1, () => ok.click());
    await timed("people", 0, tab("people"));
    await timed("pledges", 1, tab("pledges"));
    await timed("reports", 1, tab("reports"));
    await timed("giving", 1, tab("giving"));
    document.querySelector('#give-form input[name="amount"]').value = "12.34";
    await timed("save", 1, () => click('#give-form button[type="submit"]'));
    click('button[data-tab="backup"]');
    await exportStep("export", "#export-backup", null);
    await exportStep("export_encrypted", "#export-backup-enc", PASSWORD);
    await importStep("import", "import-backup", window.__awfBenchFiles.plain, null);
    await importStep("import_encrypted", "import-backup-enc", window.__awfBenchFiles.encrypted, PASSWORD);
    await print("done");
  }

  window.addEventListener("load", () =>
    run().catch((error) => print(`failed ${error && error.stack ? error.stack : error}`)),
  );
})();
