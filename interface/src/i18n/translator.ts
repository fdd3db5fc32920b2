// The page's one translation service: the tables, the current language and
// the lookup every screen takes its texts from.
import { tables as builtInTables, type TranslationTable } from "./tables";

export const FALLBACK_LANGUAGE = "en";
export const LANGUAGE_STORAGE_KEY = "tolvenar-lang";

export type TranslationValues = Readonly<Record<string, string | number>>;
export type Translate = (key: string, values?: TranslationValues) => string;

const PLACEHOLDER = /\{\{\s*([A-Za-z0-9_]+)\s*\}\}/g;

export class Translator {
  private current: string;
  private readonly listeners = new Set<() => void>();

  constructor(
    language: string,
    private readonly tables: Readonly<Record<string, TranslationTable>> = builtInTables,
  ) {
    this.current = language;
  }

  get language(): string {
    return this.current;
  }

  /** The key's text in the current language, else in English, else the key itself. */
  translate: Translate = (key, values) => {
    const text = this.tables[this.current]?.[key] ?? this.tables[FALLBACK_LANGUAGE]?.[key] ?? key;
    if (!values) return text;
    // Values go in as they are: texts are shown as text, never read as markup.
    return text.replace(PLACEHOLDER, (whole, name: string) =>
      Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : whole,
    );
  };

  change_language(code: string): void {
    if (code === this.current) return;
    this.current = code;
    for (const listener of [...this.listeners]) listener();
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
}

/** Reads the stored language; nothing stored (or an empty text) means English. */
export function stored_language(storage: Pick<Storage, "getItem"> | undefined): string {
  try {
    const value = storage?.getItem(LANGUAGE_STORAGE_KEY);
    return value ? value : FALLBACK_LANGUAGE;
  } catch {
    return FALLBACK_LANGUAGE;
  }
}

let service = new Translator(FALLBACK_LANGUAGE);

/** Installs the service the page uses; called once before App mounts. */
export function install_translator(language: string): Translator {
  service = new Translator(language);
  return service;
}

export function translator(): Translator {
  return service;
}

/** The language choice from the settings: switches at once and remembers it. */
export function choose_language(code: string): void {
  service.change_language(code);
  try {
    localStorage.setItem(LANGUAGE_STORAGE_KEY, code);
  } catch (error) {
    console.error("Failed to store the language", error);
  }
}
