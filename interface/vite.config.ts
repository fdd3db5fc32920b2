/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import type { Plugin } from "vite";

// The typography rules guard every selector with an opt-out for elements
// inside a "not-prose" class, which nothing here uses. That guard looks at
// every ancestor of every element it is tried on: in a large note it made
// the first style pass several times slower. Dropping it keeps each rule's
// specificity, since the guard counts for nothing there.
const NOT_PROSE_GUARD = /:not\(:where\(\[class~=("?)not-prose\1\],\s*\[class~=("?)not-prose\2\] \*\)\)/g;

function dropNotProseGuard(): Plugin {
  return {
    name: "drop-not-prose-guard",
    apply: "build",
    generateBundle(_options, bundle) {
      for (const file of Object.values(bundle)) {
        if (file.type !== "asset" || !file.fileName.endsWith(".css")) continue;
        const text = typeof file.source === "string" ? file.source : new TextDecoder().decode(file.source);
        file.source = text.replace(NOT_PROSE_GUARD, "");
      }
    },
  };
}

// The native side embeds exactly one script bundle and one style sheet, so
// nothing may be split into extra chunks or inlined as separate assets.
export default defineConfig({
  plugins: [react(), tailwindcss(), dropNotProseGuard()],
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        codeSplitting: false,
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test/setup.ts"],
    // Whole-App tests drive the real editor through many steps; on a loaded
    // machine they take several seconds, which says nothing about the app.
    testTimeout: 30_000,
  },
});
