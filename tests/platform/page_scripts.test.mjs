// The scripts put into every page, run against a small stand-in for the
// page: which clicks go to the URL opener, and how alert and confirm reach
// the dialog service.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { fileURLToPath } from "node:url";

const scripts = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../src/platform/gtk/scripts");

class Element {
  constructor(tagName, attributes = {}) {
    Object.assign(this, { tagName, href: "", target: "" }, attributes);
  }
}

// Loads a script into a fresh page; answers every bridge call with `reply`.
function page(file, reply = "null") {
  const calls = [];
  const listeners = [];
  const window = {
    webkit: {
      messageHandlers: {
        ipc: {
          postMessage(text) {
            calls.push(JSON.parse(text));
            return Promise.resolve(reply);
          },
        },
      },
    },
    addEventListener: (type, listener) => listeners.push({ type, listener }),
  };
  window.alert = () => "native alert";
  window.confirm = () => "native confirm";
  vm.runInNewContext(fs.readFileSync(path.join(scripts, file), "utf8"), { window, Element, URL, JSON, Promise, String });
  const click = (target, modifiers = {}) => {
    const link = target instanceof Element && target.tagName === "SPAN" ? target.parent : null;
    const event = {
      button: 0, metaKey: false, altKey: false, ctrlKey: false, shiftKey: false, defaultPrevented: false,
      ...modifiers,
      composedPath: () => [target, ...(link ? [link] : []), new Element("BODY")],
      preventDefault() { this.defaultPrevented = true; },
    };
    for (const { type, listener } of listeners) if (type === "click") listener(event);
    return event.defaultPrevented;
  };
  return { window, calls, click };
}

test("links to the web, mail or telephone meant for a new window go to the URL opener", () => {
  const blank = (href) => new Element("A", { href, target: "_blank" });
  const plain = (href) => new Element("A", { href });
  const inner = new Element("SPAN", { parent: blank("https://example.com/inner") });
  const cases = [
    ["a _blank https link", blank("https://example.com/a?b=1"), {}, "https://example.com/a?b=1"],
    ["a _blank http link", blank("http://example.com/"), {}, "http://example.com/"],
    ["a _blank mail link", blank("mailto:someone@example.com"), {}, "mailto:someone@example.com"],
    ["a _blank telephone link", blank("tel:+123"), {}, "tel:+123"],
    ["a plain link with Ctrl", plain("https://example.com/c"), { ctrlKey: true }, "https://example.com/c"],
    ["a plain link with Shift", plain("https://example.com/s"), { shiftKey: true }, "https://example.com/s"],
    ["the text inside a link", inner, {}, "https://example.com/inner"],
    ["a plain link", plain("https://example.com/p"), {}, null],
    ["a _blank file link", blank("file:///etc/passwd"), {}, null],
    ["a _blank link with Meta held", blank("https://example.com/m"), { metaKey: true }, null],
    ["a _blank link with Alt held", blank("https://example.com/o"), { altKey: true }, null],
    ["a middle click", blank("https://example.com/mid"), { button: 1 }, null],
    ["a click the page already cancelled", blank("https://example.com/x"), { defaultPrevented: true }, null],
    ["a link without an address", new Element("A", { target: "_blank" }), {}, null],
    ["something that is not a link", new Element("DIV", { href: "https://example.com/" }), {}, null],
  ];
  for (const [what, target, modifiers, opened] of cases) {
    const { calls, click } = page("links.js");
    const cancelled = click(target, modifiers);
    const expected = opened === null ? [] : [{ cmd: "plugin:opener|open_url", args: { url: opened } }];
    assert.deepEqual(calls, expected, what);
    assert.equal(cancelled, opened !== null || modifiers.defaultPrevented === true, what);
  }
});

test("alert and confirm become asynchronous calls of the dialog service", async () => {
  const confirmed = page("dialogs.js", "true");
  assert.equal(await confirmed.window.confirm("Lock the space?"), true);
  const alerted = page("dialogs.js", "null");
  assert.equal(await alerted.window.alert(42), null);
  assert.equal(await alerted.window.alert(), null);
  // A text answer comes as {text}: the text, not JSON to read.
  assert.equal(await page("dialogs.js", { text: "Yes" }).window.alert("Save?"), "Yes");
  assert.deepEqual(
    [...confirmed.calls, ...alerted.calls],
    [
      { cmd: "plugin:dialog|confirm", args: { message: "Lock the space?" } },
      { cmd: "plugin:dialog|message", args: { message: "42" } },
      { cmd: "plugin:dialog|message", args: { message: "" } },
    ],
  );
});

test("without the command bridge the page keeps its own alert and confirm", () => {
  const window = { alert: () => "native", confirm: () => "native", addEventListener() {} };
  for (const file of ["dialogs.js", "links.js"]) {
    vm.runInNewContext(fs.readFileSync(path.join(scripts, file), "utf8"), { window, Element, URL, JSON, Promise, String });
  }
  assert.equal(window.confirm(), "native");
});
