// Paths come from outside the program and go into diagnostic lines: written
// this way, a path can never end its line or start a forged one. The native
// side writes its own lines with the same escapes.
const SHORT_ESCAPES: Record<string, string> = { "\\": "\\\\", "\n": "\\n", "\r": "\\r", "\t": "\\t" };

const byte = (value: number) => `\\x${value.toString(16).padStart(2, "0")}`;

/**
 * The text with a backslash doubled, a line feed, carriage return and tab
 * written "\n", "\r", "\t", and every other control character (below U+0020,
 * DEL, U+0080 to U+009F) written as its UTF-8 bytes "\xHH".
 */
export function printable_text(text: string): string {
  return text.replace(/[\\\u0000-\u001f\u007f-\u009f]/g, (character) => {
    const code = character.charCodeAt(0);
    return SHORT_ESCAPES[character] ?? (code < 0x80 ? byte(code) : byte(0xc2) + byte(code));
  });
}
