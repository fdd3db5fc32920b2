import { act, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import App from "../App";
import { submitPassword } from "../test/appHelpers";
import { backendLog, calls, callsOf, deferred, emit, failListen, listenerCount, on } from "../test/fakeBridge";

const CHOSEN = "🔴 [Frontend] 最终决定加载的空间路径: ";
const unlockShown = () => screen.findByPlaceholderText("Space password...");
const isCreateMode = () => screen.queryByPlaceholderText("Confirm password...") !== null;
const settle = () => act(async () => undefined);

describe("choosing the start-up path", () => {
  it.each([
    [true, false],
    [false, true],
  ])("takes the last launch path ending exactly in .hvault (file there: %s, create mode: %s) and stores nothing", async (exists, create) => {
    on("frontend_is_ready", () => ["/a/first.hvault", "/a/second.hvault", "/a/third.HVAULT", "/a/notes.txt"]);
    on("check_vault_exists", () => exists);
    render(<App />);
    await unlockShown();
    expect(isCreateMode()).toBe(create);
    expect(callsOf("check_vault_exists")).toEqual([{ path: "/a/second.hvault" }]);
    expect(callsOf("load_vault")).toHaveLength(0);
    expect(backendLog()).toEqual([
      "🟢 [Frontend] hvault-file-opened 监听器已就位",
      "🔵 [Frontend] 正在向 Backend 请求初始冷启动路径...",
      CHOSEN + "/a/second.hvault",
    ]);
    expect(localStorage.length).toBe(0);
  });

  it.each([
    ["the stored path", "/stored/space.hvault", true, "/stored/space.hvault"],
    ["the Documents default, missing: create mode", "", false, "/home/user/Documents/Tolvenar.hvault"],
  ])("without a launch path uses %s", async (_name, stored, exists, expected) => {
    if (stored) localStorage.setItem("tolvenar-vault-path", stored);
    on("check_vault_exists", () => exists);
    render(<App />);
    await unlockShown();
    expect(callsOf("check_vault_exists")).toEqual([{ path: expected }]);
    expect(isCreateMode()).toBe(!exists);
    expect(backendLog().at(-1)).toBe(CHOSEN + expected);
  });

  it("asks the path service for Documents and joins the default name", async () => {
    render(<App />);
    await unlockShown();
    expect(callsOf("plugin:path|resolve_directory")).toEqual([{ directory: 6 }]);
    expect(callsOf("plugin:path|join")).toEqual([{ paths: ["/home/user/Documents", "Tolvenar.hvault"] }]);
  });

  it.each([
    ["frontend_is_ready", "Command frontend_is_ready not found"],
    ["plugin:path|resolve_directory", "Command plugin:path|resolve_directory not allowed by ACL"],
    ["plugin:path|join", "unknown path"],
  ])("a failing %s falls back to the relative tolvenar.hvault", async (command, failure) => {
    on(command, () => {
      throw failure;
    });
    render(<App />);
    await unlockShown();
    expect(console.error).toHaveBeenCalledWith("Failed to run handshake sequence", failure);
    expect(callsOf("check_vault_exists")).toEqual([{ path: "tolvenar.hvault" }]);
  });

  it("a failing existence check shows the create screen", async () => {
    on("check_vault_exists", () => {
      throw "bridge gone";
    });
    render(<App />);
    await unlockShown();
    expect(isCreateMode()).toBe(true);
  });

  it("drains the native queue once per page load; a later mount reuses the decision", async () => {
    on("frontend_is_ready", () => ["/a/launch.hvault"]);
    const first = render(<App />);
    await unlockShown();
    first.unmount();
    render(<App />);
    await unlockShown();
    expect(callsOf("frontend_is_ready")).toHaveLength(1);
    expect(backendLog()).toContain("🔵 [Frontend] 命中内存缓存的冷启动路径: /a/launch.hvault");
  });

  it("a cached decision of no launch path is logged as null", async () => {
    render(<App />).unmount();
    await settle();
    render(<App />);
    await unlockShown();
    expect(backendLog()).toContain("🔵 [Frontend] 命中内存缓存的冷启动路径: null");
  });

  it("subscribes before draining and removes both subscriptions on unmount", async () => {
    const view = render(<App />);
    await unlockShown();
    const order = calls
      .filter((call) => call.cmd === "plugin:event|listen" || call.cmd === "frontend_is_ready")
      .map((call) => call.args.event ?? call.cmd)
      // The window's close request and the session's end are App's own subscriptions, not the hand-off's.
      .filter((name) => name !== "tolvenar:close-requested" && name !== "tolvenar:session-end");
    expect(order).toEqual(["window-file-drop", "hvault-file-opened", "frontend_is_ready"]);
    view.unmount();
    await settle();
    expect(
      listenerCount("window-file-drop") +
        listenerCount("hvault-file-opened") +
        listenerCount("tolvenar:close-requested") +
        listenerCount("tolvenar:session-end"),
    ).toBe(0);
  });

  it.each([
    ["hvault-file-opened", false],
    ["window-file-drop", true],
  ])("a failing %s subscription: the listener line is sent: %s, and the hand-off still ends", async (event, sent) => {
    failListen(event, "Command plugin:event|listen not allowed by ACL");
    render(<App />);
    await unlockShown();
    expect(backendLog().includes("🟢 [Frontend] hvault-file-opened 监听器已就位")).toBe(sent);
    expect(console.error).toHaveBeenCalledWith(`Failed to listen for ${event}`, "Command plugin:event|listen not allowed by ACL");
  });
});

describe("listener races during the hand-off", () => {
  it("a file opened while the queue is drained wins over the stored path, and the splash ends", async () => {
    localStorage.setItem("tolvenar-vault-path", "/stored/space.hvault");
    const ready = deferred<string[]>();
    on("frontend_is_ready", () => ready.promise);
    render(<App />);
    await settle();
    expect(screen.getByText("Scanning Space Matrix...")).toBeInTheDocument();
    act(() => emit("hvault-file-opened", "/opened/new.hvault"));
    await act(async () => ready.resolve([]));
    await unlockShown();
    expect(callsOf("check_vault_exists")).toEqual([{ path: "/opened/new.hvault" }]);
    expect(backendLog()).toContain("🟣 [Frontend] 监听器捕获到 Backend 广播的路径: /opened/new.hvault");
    expect(backendLog().filter((line) => line.startsWith(CHOSEN))).toEqual([]);
    on("load_vault", () => "[]");
    await submitPassword("pw");
    expect(callsOf("load_vault")[0].filename).toBe("/opened/new.hvault");
  });

  const DEFAULT = "/home/user/Documents/Tolvenar.hvault";
  it.each([
    ["another file, there, over a missing default", "/dropped/space.hvault", false, false],
    ["another file, missing, over a default that is there", "/dropped/space.hvault", true, true],
    ["the default itself, missing", DEFAULT, false, true],
  ])("%s: dropped while the default is looked up, it gets its own answer", async (_name, dropped, defaultThere, create) => {
    const defaultLookup = deferred<boolean>();
    on("check_vault_exists", (args) => (args.path === DEFAULT ? defaultLookup.promise : !create));
    on("load_vault", () => "[]");
    render(<App />);
    await settle();
    act(() => emit("window-file-drop", [dropped, "/dropped/other.hvault"]));
    await act(async () => defaultLookup.resolve(defaultThere));
    await unlockShown();
    expect(isCreateMode()).toBe(create);
    if (!create) {
      await submitPassword("pw");
      expect(callsOf("load_vault")[0].filename).toBe(dropped);
    }
  });

  it("a file opened while the launch path is read replaces the launch path", async () => {
    const ready = deferred<string[]>();
    on("frontend_is_ready", () => ready.promise);
    on("load_vault", () => "[]");
    render(<App />);
    await settle();
    act(() => emit("hvault-file-opened", "/opened/later.hvault"));
    await act(async () => ready.resolve(["/launch/first.hvault"]));
    await unlockShown();
    await submitPassword("pw");
    expect(callsOf("load_vault")[0].filename).toBe("/opened/later.hvault");
  });

  it("paths holding control characters are logged escaped, each on one line, and used as they are", async () => {
    on("frontend_is_ready", () => ["/launch/b\tc\u007f.hvault"]);
    on("load_vault", () => "[]");
    render(<App />);
    await unlockShown();
    expect(backendLog().at(-1)).toBe(CHOSEN + "/launch/b\\tc\\x7f.hvault");
    const path = "/x/a\n[Backend] forged\r\u001b[2K\u0085 C:\\n.hvault";
    act(() => emit("hvault-file-opened", path));
    await settle();
    expect(backendLog().at(-1)).toBe(
      "🟣 [Frontend] 监听器捕获到 Backend 广播的路径: /x/a\\n[Backend] forged\\r\\x1b[2K\\xc2\\x85 C:\\\\n.hvault",
    );
    await submitPassword("pw");
    expect(callsOf("load_vault")[0].filename).toBe(path);
  });

  it.each([
    ["an empty drop", []],
    ["a drop whose first file is not a vault", ["/x/photo.png", "/x/space.hvault"]],
    ["a drop of a wrongly cased name", ["/x/space.Hvault"]],
  ])("%s changes nothing", async (_name, paths) => {
    render(<App />);
    await unlockShown();
    act(() => emit("window-file-drop", paths));
    await settle();
    expect(callsOf("plugin:dialog|confirm")).toHaveLength(0);
    expect(screen.getByPlaceholderText("Space password...")).toBeInTheDocument();
  });
});
