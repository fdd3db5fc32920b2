// Builds an anchor page's one script (ANCHOR_OUT/anchor.js) from the
// interface's installed packages, so it runs the application's tiptap version.
// ANCHOR_ENTRY picks another page script (the start-up anchor's). The host
// window (bench/startup/bare_window.cpp) makes the page around it.
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const packages = path.resolve(here, "../../../interface/node_modules");

export default {
  root: here,
  logLevel: "warn",
  resolve: {
    alias: [{ find: /^(@tiptap\/[^/]+)(.*)$/, replacement: `${packages}/$1$2` }],
  },
  build: {
    outDir: process.env.ANCHOR_OUT ?? path.join(here, "dist"),
    emptyOutDir: true,
    rolldownOptions: {
      input: path.resolve(here, process.env.ANCHOR_ENTRY ?? "anchor.js"),
      output: { format: "iife", entryFileNames: "anchor.js" },
    },
  },
};
