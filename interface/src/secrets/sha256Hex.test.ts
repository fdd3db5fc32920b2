import { describe, expect, it } from "vitest";
import { sha256Hex } from "./sha256Hex";

describe("sha256Hex", () => {
  it.each([
    ["", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"],
    // Bytes under 0x10 keep their leading zero (01, 00 here).
    ["abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"],
    // Multi-byte characters hash as their UTF-8 bytes.
    ["寂", "12dfd59db9d9ed5eba7784a0b68789c16433f0f508101b800ba2b26eb8418640"],
  ])("hashes %j as lower-case hex of its UTF-8 bytes", async (text, hex) => {
    expect(await sha256Hex(text)).toBe(hex);
  });

  it("takes the text as typed: a trailing blank is another key", async () => {
    expect(await sha256Hex("key ")).not.toBe(await sha256Hex("key"));
  });
});
