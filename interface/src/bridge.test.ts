import { afterEach, expect, test, vi } from "vitest";

// The real page-side bridge (the setup replaces it with the fake for every other test).
const { invoke } = await vi.importActual<typeof import("./bridge")>("./bridge");

function answering(reply: () => Promise<unknown>) {
  window.webkit = { messageHandlers: { ipc: { postMessage: vi.fn(reply) } } };
}

afterEach(() => {
  delete window.webkit;
});

test("answers, text answers, error rejections and the {error} form of a text with a NUL", async () => {
  answering(async () => '{"a":[1,"x"]}');
  await expect(invoke("some_command")).resolves.toEqual({ a: [1, "x"] });
  answering(async () => '"quoted"');
  await expect(invoke("some_command")).resolves.toBe("quoted");
  answering(async () => "");
  await expect(invoke("some_command")).resolves.toBeNull();
  // A text answer is the text itself, never read as JSON, whatever it holds.
  for (const text of ['[{"content":"<p>\\ud800 \\"x\\"</p>"}]', "null", "", "a\u0000b\u2028\ud800😀"]) {
    answering(async () => ({ text }));
    await expect(invoke("load_vault")).resolves.toBe(text);
  }
  answering(async () => Promise.reject(new Error("Command nope not found")));
  await expect(invoke("nope")).rejects.toBe("Command nope not found");
  answering(async () => ({ error: "Command x\u0000y not found" }));
  await expect(invoke("x\u0000y")).rejects.toBe("Command x\u0000y not found");
  expect(window.webkit?.messageHandlers?.ipc?.postMessage).toHaveBeenCalledWith('{"cmd":"x\\u0000y","args":{}}');
});
