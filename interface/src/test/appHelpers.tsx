import { act, fireEvent, render, screen } from "@testing-library/react";
import App from "../App";
import { on } from "./fakeBridge";

/** Renders App and waits until the start-up splash has given way. */
export async function renderApp() {
  const view = render(<App />);
  await screen.findByPlaceholderText("Space password...");
  return view;
}

export async function submitPassword(password: string, confirmation?: string) {
  fireEvent.change(screen.getByPlaceholderText("Space password..."), { target: { value: password } });
  if (confirmation !== undefined) {
    fireEvent.change(screen.getByPlaceholderText("Confirm password..."), { target: { value: confirmation } });
  }
  await act(async () => {
    fireEvent.submit(screen.getByPlaceholderText("Space password...").closest("form")!);
  });
}

/** App unlocked on a space whose file holds the given content. */
export async function renderUnlocked(content: string) {
  on("load_vault", () => content);
  const view = await renderApp();
  await submitPassword("secret");
  return view;
}
