import { createRoot } from "react-dom/client";
import App from "./App";
import { install_translator, stored_language } from "./i18n/translator";
import "./index.css";

// The tables and the language are in place before the first drawing.
install_translator(stored_language(window.localStorage));

createRoot(document.getElementById("root")!).render(<App />);
