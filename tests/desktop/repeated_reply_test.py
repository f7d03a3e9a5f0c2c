#!/usr/bin/env python3
"""A large reply equal to the last one for the same request reaches the page without being
fetched again, and every caller still gets a value of its own equal to the reply: the injected
page_script_shim runs list_members through the page's bridge in the real window, mutating what it
got, with a change and another request in between."""
import json
import sys

from harness import (ARTIFACTS, check, database_path, desktop, generated_church, run_main,
                     start_and_wait_for_page, wait_until)

PIN = "246810"  # set by generate-church-data
# Enough members that their list is fetched rather than sent as a message.
SIZE = ["--households", "200", "--members", "600", "--pledges", "400", "--gifts", "2000"]

SCRIPT = """
const bridge = window.__AMBERWICKFOLD__;
const fetched = [];
const realFetch = window.fetch;
window.fetch = (...request) => {
  fetched.push(String(request[0]));
  return realFetch.apply(window, request);
};
const add = (first) =>
  bridge.invoke("create_member", { first_name: first, last_name: "Zulu", household_id: null, email: null, phone: null });
const members = async () => {
  const before = fetched.length;
  const value = await bridge.invoke("list_members");
  return { value, fetches: fetched.length - before };
};
// The page's own first calls are over once its Giving panel has its funds.
await new Promise((resolve) => {
  const look = () => (document.querySelector("#fund-select option") ? resolve() : setTimeout(look, 20));
  look();
});
try {
  await bridge.invoke("unlock_session", { admin_pin: "%s" });
  await add("Yan");
  const first = await members();
  const pristine = JSON.stringify(first.value);
  first.value[0].first_name = "Changed";
  first.value.pop();
  const second = await members();
  await bridge.invoke("pledge_balances");
  const third = await members();
  await add("Zed");
  const fourth = await members();
  const fifth = await members();
  const text = (r) => JSON.stringify(r.value);
  return JSON.stringify({
    fetches: [first, second, third, fourth, fifth].map((r) => r.fetches),
    equal: [text(second) === pristine, text(third) === pristine, text(fifth) === text(fourth)],
    own: second.value !== third.value && second.value[0] !== third.value[0] && fourth.value !== fifth.value,
    changed: fourth.value.length === third.value.length + 1 && fourth.value.some((m) => m.first_name === "Zed"),
    size: pristine.length,
  });
} finally {
  window.fetch = realFetch;
}
""" % PIN


def test(binary, bridge_host, shim):
    with desktop() as (sandbox, display):
        generated_church(bridge_host, database_path(sandbox.data_home), SIZE)
        script = sandbox.root / "page-script.js"
        script.write_text(SCRIPT, encoding="utf-8")
        original_env = sandbox.env
        sandbox.env = lambda *a, **k: dict(original_env(*a, **k), LD_PRELOAD=shim, PAGE_SCRIPT=str(script))
        program, _, _, _ = start_and_wait_for_page(binary, sandbox, display)
        try:
            def outcome():
                check(program.running(), f"the program ended:\n{program.stderr()}")
                lines = [line for line in program.stderr().splitlines() if line.startswith("shim: ")]
                return lines[-1] if lines else None
            line = wait_until(outcome, 60, "the page script's result")
            check(line.startswith("shim: result "), f"the page script failed: {line}")
            result = json.loads(line[len("shim: result "):])
            check(result["size"] > 64 * 1024, f"the member list is too short to be fetched: {result}")
            # Fetched when it changed, not when it was the same as the last one.
            check(result["fetches"] == [1, 0, 0, 1, 0], f"fetches of each list_members: {result['fetches']}")
            check(all(result["equal"]), f"a repeated reply is not equal to the one before it: {result}")
            check(result["own"], "two callers were given the same value")
            check(result["changed"], f"the list after a new member does not show it: {result}")
        except BaseException:
            program.screenshot(ARTIFACTS / "repeated-reply.png")
            print(program.stderr(), file=sys.stderr)
            raise
        finally:
            program.stop()


if __name__ == "__main__":
    run_main(lambda: test(sys.argv[1], sys.argv[2], sys.argv[4]))
