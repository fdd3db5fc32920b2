import { describe, expect, it } from "vitest";
import { write_space_content } from "./spaceContent";
import { update_document, type VaultDocument } from "./vaultDocument";

describe("write_space_content", () => {
  const notes: VaultDocument[] = [
    { id: "1", title: "One", content: '<p>a "quoted" <strong>word</strong></p>', extra: { nested: [1, null] } },
    { id: "2", title: "Two", content: "<p>\u4e2d\u6587 \\ back\nslash</p>", hushletKeyHash: "h" },
  ];

  it("writes the same text as the list written whole, kept elements in their places", () => {
    const kept = [
      { index: 5, value: "late" },
      { index: 0, value: null },
      { index: 2, value: { not: "a note" } },
    ];
    const elements: unknown[] = [...notes];
    elements.splice(0, 0, null);
    elements.splice(2, 0, { not: "a note" });
    // Past the end: written last.
    elements.push("late");
    expect(write_space_content(notes, kept)).toBe(JSON.stringify(elements));
    // One element is both the first and the last.
    for (const [documents, alone] of [[[notes[0]], []], [[], [{ index: 3, value: 7 }]]] as const) {
      expect(write_space_content(documents, alone)).toBe(JSON.stringify([...documents, ...alone.map((k) => k.value)]));
    }
    expect(write_space_content([])).toBe("[]");
  });

  it("writes a changed note anew on the next save", () => {
    const first = write_space_content(notes);
    const changed = [update_document(notes[0], { content: "<p>new</p>" }), notes[1]];
    const second = write_space_content(changed);
    expect(second).not.toBe(first);
    expect(JSON.parse(second)[0].content).toBe("<p>new</p>");
    expect(write_space_content(notes)).toBe(first);
  });
});
