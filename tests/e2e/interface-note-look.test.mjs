// The look of a note holding every kind of block, in English and in Chinese:
// headings clearly above body text, visible bullets and numbers, the quote's
// rule, code and an image, with a screenshot of each for a person to judge,
// and the same note in the earlier look (the typography plugin's) beside it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { makeHome, run, sleep, startApp, waitFor } from "./lib/harness.mjs";
import { settledScreenshot } from "./lib/interface.mjs";
import { EDITOR, unlockSpace } from "./lib/notes.mjs";

const PASSWORD = "look password 3";

// The earlier look: its whole built style sheet and the content element's
// class from then. The sheet goes in inline, as the page only loads its own.
const EARLIER_SHEET = readFileSync(new URL("./fixtures/note-look-typography.css", import.meta.url), "utf8");
const EARLIER_CLASS =
  "prose prose-slate max-w-none min-h-[500px] focus:outline-none " +
  "prose-h1:text-xl prose-h1:font-bold prose-h2:text-lg prose-h2:font-semibold prose-p:leading-relaxed " +
  "prose-a:text-brand prose-a:no-underline hover:prose-a:underline " +
  "prose-blockquote:border-l-2 prose-blockquote:border-slate-200 prose-blockquote:pl-4 " +
  "prose-blockquote:italic prose-blockquote:text-slate-500 tiptap ProseMirror";

/** Puts the page in the earlier look; the test ends in it. */
const EARLIER_LOOK = `
  const editor = document.querySelector(${JSON.stringify(EDITOR)});
  for (const link of document.querySelectorAll('link[rel="stylesheet"]')) link.disabled = true;
  const sheet = document.createElement("style");
  sheet.textContent = ${JSON.stringify(EARLIER_SHEET)};
  document.head.append(sheet);
  editor.setAttribute("class", ${JSON.stringify(EARLIER_CLASS)});
  document.querySelector("main").scrollTop = 0;`;

function formattedNote(words, picture) {
  return [
    `<h1>${words.title}</h1>`,
    `<p>${words.body} <strong>${words.bold}</strong>, <em>${words.italic}</em>, <s>${words.struck}</s>, <code>inline code</code>, <mark>${words.marked}</mark> <span style="color: rgb(239, 68, 68);">${words.red}</span>.</p>`,
    `<h2>${words.section}</h2>`,
    `<ul><li><p>${words.first}</p></li><li><p>${words.second}</p><ul><li><p>${words.nested}</p></li></ul></li></ul>`,
    `<ol><li><p>${words.first}</p></li><li><p>${words.second}</p></li></ol>`,
    `<blockquote><p>${words.quote}</p></blockquote>`,
    `<h3>${words.small}</h3>`,
    `<pre><code>const answer = 42;\nconsole.log(answer);</code></pre>`,
    `<hr>`,
    `<p>${words.body}<br>${words.second} <img src="${picture}"> <span data-cover="${words.cover}" data-secret="v1:AAAA" class="hushlet-mark" data-type="hushletNode" contenteditable="false">${words.cover}</span></p>`,
  ].join("");
}

const WORDS = {
  en: {
    title: "Trip to the coast", body: "Plain paragraph text that runs on for a while to show the line height of the body.",
    bold: "bold words", italic: "italic words", struck: "struck words", marked: "highlighted", red: "red text",
    section: "Packing", first: "First item", second: "Second item", nested: "Nested item",
    quote: "A quoted line, set off from the rest.", small: "Level three", cover: "Hint",
  },
  zh: {
    title: "海边旅行", body: "这是一段普通的正文，写得稍长一些，好看出正文的行高和字距。",
    bold: "加粗文字", italic: "斜体文字", struck: "删除线", marked: "高亮", red: "红色文字",
    section: "行李清单", first: "第一项", second: "第二项", nested: "嵌套项",
    quote: "一句引用，与正文分开。", small: "三级标题", cover: "提示",
  },
};

/** The computed look of the note's blocks, read in the page. */
const READ_LOOK = `
  const editor = document.querySelector(${JSON.stringify(EDITOR)});
  const style = (selector, pseudo) => getComputedStyle(editor.querySelector(selector), pseudo ?? null);
  const size = (selector) => parseFloat(style(selector).fontSize);
  return {
    h1: size("h1") / size("p"), h1Weight: style("h1").fontWeight,
    h2: size("h2") / size("p"), h2Weight: style("h2").fontWeight,
    lineHeight: parseFloat(style("p").lineHeight) / size("p"),
    bullets: style("ul").listStyleType, numbers: style("ol").listStyleType,
    marker: style("ul > li", "::marker").color,
    quoteRule: [style("blockquote").borderLeftWidth, style("blockquote").borderLeftStyle, style("blockquote").borderLeftColor],
    quoteIndent: parseFloat(style("blockquote").paddingLeft), quoteStyle: style("blockquote").fontStyle,
    quoteColor: style("blockquote").color,
    imageRadius: style("img").borderTopLeftRadius, mark: style(".hushlet-mark").borderBottomStyle,
  };`;

for (const language of ["en", "zh"]) {
  test(`a note with every kind of block, in ${language === "en" ? "English" : "Chinese"}`, async (t) => {
    const dirs = makeHome(`interface-note-look-${language}`);
    const picture = path.join(dirs.home, "picture.png");
    assert.equal((await run("convert", ["-size", "120x60", "gradient:#3B82F6-#EC4899", picture])).status, 0);
    const dataUrl = `data:image/png;base64,${readFileSync(picture).toString("base64")}`;
    const app = await startApp({ dirs });
    t.after(() => app.close());
    const content = JSON.stringify([{ id: "1700000000000", title: WORDS[language].title, content: formattedNote(WORDS[language], dataUrl) }]);
    await app.invoke("save_vault", { filename: path.join(dirs.documents, "Tolvenar.hvault"), password: PASSWORD, content });
    await app.evaluate(`localStorage.setItem("tolvenar-lang", ${JSON.stringify(language)}); setTimeout(() => location.reload(), 0);`);
    await sleep(500);
    await waitFor(() => app.evaluate("return document.readyState === 'complete'"), { what: "the reload" });
    await unlockSpace(app, PASSWORD);

    await app.evaluate("window.getSelection().removeAllRanges(); document.activeElement.blur();");
    await settledScreenshot(app, `note-look-${language}`);
    await app.evaluate('document.querySelector("main").scrollTop = 1e6;');
    await settledScreenshot(app, `note-look-${language}-end`);

    const look = await app.evaluate(READ_LOOK);
    assert.ok(look.h1 >= 1.6, `a level-1 heading well above body text (${look.h1.toFixed(2)} x)`);
    assert.ok(look.h2 >= 1.3 && look.h2 < look.h1, `a level-2 heading large, below level 1 (${look.h2.toFixed(2)} x)`);
    assert.deepEqual([look.h1Weight, look.h2Weight], ["700", "600"]);
    assert.ok(look.lineHeight >= 1.6, `relaxed paragraphs (${look.lineHeight.toFixed(2)})`);
    assert.deepEqual([look.bullets, look.numbers], ["disc", "decimal"]);
    const [red, green, blue] = look.marker.match(/\d+/g).map(Number);
    assert.ok(red + green + blue < 3 * 140, `bullets drawn dark enough to see (${look.marker})`);
    assert.deepEqual(look.quoteRule, ["2px", "solid", "rgb(226, 232, 240)"]);
    assert.ok(look.quoteIndent >= 12, "the quote indented");
    assert.equal(look.quoteStyle, "italic");
    assert.equal(look.quoteColor, "rgb(100, 116, 139)");
    assert.equal(look.imageRadius, "8px");
    assert.equal(look.mark, "dashed");

    await app.evaluate(EARLIER_LOOK);
    await settledScreenshot(app, `note-look-${language}-before`);
    await app.evaluate('document.querySelector("main").scrollTop = 1e6;');
    await settledScreenshot(app, `note-look-${language}-before-end`);
  });
}
