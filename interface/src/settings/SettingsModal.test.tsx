import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { renderUnlocked } from "../test/appHelpers";
import { callsOf, on } from "../test/fakeBridge";
import SettingsModal, { type SettingsModalProps } from "./SettingsModal";

const PATH = "/home/user/Documents/Tolvenar.hvault";

async function setup(more: Partial<SettingsModalProps> = {}) {
  const props: SettingsModalProps = {
    isOpen: true,
    onClose: vi.fn(),
    currentVaultPath: PATH,
    onVaultPathChange: vi.fn(),
    onChangePassword: vi.fn(async () => undefined),
    autoLockMin: 15,
    onAutoLockChange: vi.fn(),
    isLocked: false,
    ...more,
  };
  const view = render(<SettingsModal {...props} />);
  await act(async () => undefined);
  return { props, rerender: (changes: Partial<SettingsModalProps>) => view.rerender(<SettingsModal {...props} {...changes} />) };
}

const button = (label: string) => screen.getByText(label, { selector: "button" });
const panel = () => document.querySelector('[role="dialog"]');
const escape = () => act(() => void fireEvent.keyDown(window, { key: "Escape" }));
const selects = () => [...document.querySelectorAll("select")];

describe("the settings panel", () => {
  it("draws nothing while closed", async () => {
    await setup({ isOpen: false });
    expect(panel()).toBeNull();
  });

  it("shows the path read-only and the version asked once at mount", async () => {
    on("plugin:app|version", () => "1.0.4");
    const { rerender } = await setup();
    expect(screen.getByDisplayValue(PATH)).toHaveAttribute("readonly");
    expect(screen.getByText("Version 1.0.4 (Crypto Engine: v1)")).toBeInTheDocument();
    rerender({ isOpen: false });
    rerender({ isOpen: true });
    expect(callsOf("plugin:app|version")).toHaveLength(1);
  });

  it("shows the two labels alone when the version cannot be read", async () => {
    on("plugin:app|version", () => {
      throw "Command plugin:app|version not allowed by ACL";
    });
    await setup();
    expect(screen.getByText((_, node) => node?.textContent === "Version  (Crypto Engine: v1)")).toBeInTheDocument();
    expect(console.error).toHaveBeenCalledWith(expect.any(String), "Command plugin:app|version not allowed by ACL");
  });

  it("Escape closes the password dialog first, then the settings", async () => {
    const { props } = await setup();
    fireEvent.click(button("Modify Master Password"));
    expect(screen.getByPlaceholderText("Current Password")).toBeInTheDocument();
    escape();
    expect(screen.queryByPlaceholderText("Current Password")).not.toBeInTheDocument();
    expect(props.onClose).not.toHaveBeenCalled();
    escape();
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  it("reopens with the password dialog as it was left", async () => {
    const { rerender } = await setup();
    fireEvent.click(button("Modify Master Password"));
    fireEvent.change(screen.getByPlaceholderText("New Password"), { target: { value: "typed" } });
    rerender({ isOpen: false });
    expect(screen.queryByPlaceholderText("New Password")).not.toBeInTheDocument();
    rerender({ isOpen: true });
    expect(screen.getByPlaceholderText("New Password")).toHaveValue("typed");
  });

  it("the auto-lock select shows the chosen time and passes the number chosen", async () => {
    const { props } = await setup();
    const [autoLock] = selects();
    expect(autoLock.value).toBe("15");
    expect([...autoLock.options].map((option) => [option.value, option.text])).toEqual([
      ["0", "Never"],
      ["1", "1 Minute"],
      ["5", "5 Minutes"],
      ["15", "15 Minutes"],
    ]);
    fireEvent.change(autoLock, { target: { value: "5" } });
    expect(props.onAutoLockChange).toHaveBeenCalledWith(5);
  });

  it("the language select turns the panel Chinese at once and stores the choice", async () => {
    await setup();
    fireEvent.change(selects()[1], { target: { value: "zh" } });
    expect(screen.getByText("设置")).toBeInTheDocument();
    expect(button("完成")).toBeInTheDocument();
    expect(selects()[1].value).toBe("zh");
    expect(localStorage.getItem("tolvenar-lang")).toBe("zh");
  });
});

describe("changing the vault file", () => {
  it("asks the open dialog for one vault file, then hands the path on and closes", async () => {
    on("plugin:dialog|open", () => "/elsewhere/Other.hvault");
    const { props } = await setup();
    await act(async () => void fireEvent.click(button("Change")));
    expect(callsOf("plugin:dialog|open")).toEqual([
      { options: { filters: [{ name: "HushletVault", extensions: ["hvault"] }] } },
    ]);
    expect(props.onVaultPathChange).toHaveBeenCalledWith("/elsewhere/Other.hvault");
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a cancelled dialog", () => null],
    [
      "a failed dialog",
      () => {
        throw "dialog unavailable";
      },
    ],
  ])("%s changes nothing and the settings stay open", async (_name, answer) => {
    on("plugin:dialog|open", answer);
    const { props } = await setup();
    await act(async () => void fireEvent.click(button("Change")));
    expect(props.onVaultPathChange).not.toHaveBeenCalled();
    expect(props.onClose).not.toHaveBeenCalled();
    expect(panel()).not.toBeNull();
  });
});

describe("the settings in App", () => {
  const NOTE = JSON.stringify([{ id: "1", title: "First", content: "<p>First</p>" }]);
  const openSettings = async () => {
    await act(async () => void fireEvent.click(button("Settings")));
    expect(panel()).not.toBeNull();
  };

  it("choosing Chinese turns the settings and the screens behind them Chinese and retitles the window", async () => {
    await renderUnlocked(NOTE);
    await openSettings();
    await act(async () => void fireEvent.change(selects()[1], { target: { value: "zh" } }));
    expect(screen.getByText("当前空间路径")).toBeInTheDocument();
    expect(button("锁定")).toBeInTheDocument();
    expect(callsOf("plugin:window|set_title").at(-1)).toEqual({ label: "main", value: "托文纳" });
    await act(async () => void fireEvent.click(button("完成")));
    expect(panel()).toBeNull();
    expect(screen.getAllByText("First").length).toBeGreaterThan(0);
  });

  it("a new file passes through the splash to its own unlock screen, with the settings mounted anew", async () => {
    on("plugin:app|version", () => "1.0.4");
    await renderUnlocked(NOTE);
    await openSettings();
    on("plugin:dialog|open", () => "/elsewhere/New.hvault");
    on("check_vault_exists", () => false);
    await act(async () => void fireEvent.click(button("Change")));
    expect(await screen.findByPlaceholderText("Confirm password...")).toBeInTheDocument();
    expect(panel()).toBeNull();
    expect(callsOf("plugin:app|version")).toHaveLength(2);
    expect(localStorage.getItem("tolvenar-vault-path")).toBe("/elsewhere/New.hvault");
  });
});

describe("changing the path", () => {
  it("a refused path shows its text and keeps the settings open; a taken one closes them", async () => {
    on("plugin:dialog|open", () => "/tmp/pipe.hvault");
    const onVaultPathChange = vi.fn(async () => "This path cannot hold a space: Failed to read vault: Is a directory (os error 21)");
    const { props } = await setup({ onVaultPathChange });
    await act(async () => void fireEvent.click(button("Change")));
    expect(onVaultPathChange).toHaveBeenCalledWith("/tmp/pipe.hvault");
    expect(screen.getByRole("alert")).toHaveTextContent("Is a directory (os error 21)");
    expect(props.onClose).not.toHaveBeenCalled();
    onVaultPathChange.mockImplementation(async () => undefined as never);
    await act(async () => void fireEvent.click(button("Change")));
    expect(props.onClose).toHaveBeenCalled();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
