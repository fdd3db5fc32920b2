// Pictures and markup put on the system clipboard as another program puts
// them there (xclip keeps serving them until the test ends), the PNG files to
// put there, and the text another program reads from the clipboard and the
// primary selection.
import { spawn } from "node:child_process";
import crypto from "node:crypto";
import zlib from "node:zlib";
import { run, waitFor } from "./harness.mjs";

/** A PNG of width x height RGB pixels from its filtered rows, deflated at `level`. */
function encodePng(width, height, rows, level) {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "latin1"), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8); // 8 bits, RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(rows, { level })),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

/** A PNG of width x height pixels, each a shade of red. */
export function png(width, height) {
  const rows = [];
  for (let y = 0; y < height; y += 1) {
    rows.push(Buffer.from([0, ...Array.from({ length: width }, (_, x) => [255 - 40 * (x + y), 0, 0]).flat()]));
  }
  return encodePng(width, height, Buffer.concat(rows), zlib.constants.Z_DEFAULT_COMPRESSION);
}

/** A PNG of about `megabytes` MB, as a camera's photo is: pixels that do not compress. */
export function largePng(megabytes) {
  const side = Math.ceil(Math.sqrt((megabytes * 1024 * 1024) / 3));
  const rows = crypto.randomBytes((side * 3 + 1) * side);
  for (let y = 0; y < side; y += 1) rows[y * (side * 3 + 1)] = 0; // no filter
  return encodePng(side, side, rows, 0);
}

/** What another program reads from X's selection, or null when it offers no text. */
async function selectionText(selection) {
  const answer = await run("xclip", ["-o", "-selection", selection]);
  return answer.status === 0 ? answer.stdout : null;
}

/** What another program pastes from the clipboard, or null when it offers no text. */
export const clipboardText = () => selectionText("clipboard");

/** What another program reads from the primary selection (a middle click pastes it), or null. */
export const primarySelectionText = () => selectionText("primary");

/**
 * Puts the file on the clipboard as `type` and waits until the clipboard
 * offers it; the offer ends with the test.
 */
export async function putOnClipboard(t, file, type) {
  const clipboard = spawn("xclip", ["-selection", "clipboard", "-t", type, "-i", file, "-quiet"], { stdio: "ignore" });
  t.after(() => clipboard.kill());
  await waitFor(
    async () => (await run("xclip", ["-o", "-selection", "clipboard", "-t", "TARGETS"])).stdout.includes(type),
    { what: `the clipboard to offer ${type}` },
  );
}
