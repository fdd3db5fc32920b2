// The spaces the notes benchmark opens, generated the same way for the
// application and the anchor.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { run } from "../../tests/e2e/lib/harness.mjs";
import { commandTool } from "../../tests/e2e/lib/notes.mjs";

/** The password every benchmark space is sealed under. */
export const SPACE_PASSWORD = "bench password";

/** Writes the notes as a space at `file` with the command tool; answers the file. */
export function writeSpace(file, notes) {
  execFileSync(commandTool, ["save_vault", "-"], {
    input: JSON.stringify({ filename: file, password: SPACE_PASSWORD, content: JSON.stringify(notes) }),
    maxBuffer: 1 << 30,
  });
  return file;
}

export const NOTE_BYTES = 2 * 1024 * 1024;
export const IMAGES_PER_NOTE = 4;

/** A noisy PNG (it barely compresses) of about `bytes` bytes, as a data URL. */
export async function pictureDataUrl(dir, bytes) {
  // Base64 makes four characters of three bytes.
  const side = Math.round(Math.sqrt((bytes * 3) / 4 / 3));
  const file = path.join(dir, "noise.png");
  const made = await run("convert", ["-size", `${side}x${side}`, "xc:", "+noise", "Random", "-depth", "8", file]);
  if (made.status !== 0) throw new Error(`convert: ${made.stderr}`);
  return `data:image/png;base64,${fs.readFileSync(file).toString("base64")}`;
}

/** A note of about NOTE_BYTES of HTML: paragraphs of text with images among them. */
export function bigNote(index, picture) {
  const blocks = [`<p>Note ${index}</p>`];
  let size = blocks[0].length;
  const textBudget = NOTE_BYTES - IMAGES_PER_NOTE * picture.length;
  const imageEvery = Math.max(1, Math.floor(textBudget / 200 / IMAGES_PER_NOTE));
  let images = 0;
  for (let paragraph = 1; size < NOTE_BYTES; paragraph += 1) {
    const block =
      images < IMAGES_PER_NOTE && paragraph % imageEvery === 0
        ? `<p><img src="${picture}"></p>`
        : `<p>Paragraph ${paragraph} of note ${index}: <strong>some bold words</strong> and plain text that runs on for a line or two, <em>with italics</em>.</p>`;
    if (block.includes("<img")) images += 1;
    blocks.push(block);
    size += block.length;
  }
  return { id: String(1700000000000 + index), title: `Note ${index}`, content: blocks.join("") };
}

/** Five 2 MB notes and one small note: 10 MB. */
export function mixedSpace(picture) {
  const notes = Array.from({ length: 5 }, (_, index) => bigNote(index + 1, picture));
  notes.push({ id: "1800000000000", title: "Small note", content: "<p>Small note</p>" });
  return notes;
}

/** One plain-text note of `paragraphs` short paragraphs (about 100 bytes each), then a small note. */
export function longSpace(paragraphs) {
  const blocks = ["<p>Long note</p>"];
  for (let paragraph = 1; paragraph < paragraphs; paragraph += 1) {
    blocks.push(`<p>Line ${paragraph} of the long note, plain text of about one hundred characters in all.</p>`);
  }
  return [
    { id: "1700000000001", title: "Long note", content: blocks.join("") },
    { id: "1800000000000", title: "Small note", content: "<p>Small note</p>" },
  ];
}
