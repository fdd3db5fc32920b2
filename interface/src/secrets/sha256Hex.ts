// A note's secret-key hash: the SHA-256 of the key's UTF-8 bytes exactly as
// typed (no trimming, no salt), as 64 lower-case hexadecimal digits.
export async function sha256Hex(text: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, "0")).join("");
}
