import { afterEach, expect, test, vi } from "vitest";

// The real page-side bridge (the setup replaces it with the fake for every other test).
const { invoke, invoke_save } = await vi.importActual<typeof import("./bridge")>("./bridge");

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

test("a save sends its content beside the message and reads its answer as any call's", async () => {
  const content = '[{"id":"1","content":"<p>\\"x\\" \\\\ \\u2028 \u4e2d</p>"}]';
  answering(async () => "true");
  await expect(invoke_save({ filename: "a.hvault", password: "p", overwrite: true }, content)).resolves.toBe(true);
  expect(window.webkit?.messageHandlers?.ipc?.postMessage).toHaveBeenCalledWith([
    '{"cmd":"save_vault","args":{"filename":"a.hvault","password":"p","overwrite":true}}',
    content,
  ]);
  answering(async () => Promise.reject(new Error("Failed to save vault: No such file or directory (os error 2)")));
  await expect(invoke_save({ filename: "a", password: "p" }, "[]")).rejects.toBe(
    "Failed to save vault: No such file or directory (os error 2)",
  );
  answering(async () => ({ error: "x\u0000y" }));
  await expect(invoke_save({ filename: "a", password: "p" }, "[]")).rejects.toBe("x\u0000y");
  delete window.webkit;
  await expect(invoke_save({ filename: "a", password: "p" }, "[]")).rejects.toBe("command bridge unavailable");
});
