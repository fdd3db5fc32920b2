// Process trees read from /proc, for the benchmarks that measure an
// application together with its WebKit helper processes.
import fs from "node:fs";

/** The process and all its descendants, the process first. */
export function descendants(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {}
  }
  const all = [pid];
  for (let index = 0; index < all.length; index += 1) all.push(...(children.get(all[index]) ?? []));
  return all;
}

/** Resident memory of a process and all its descendants (the WebKit helpers), in MiB. */
export function residentMiB(pid) {
  let kib = 0;
  for (const member of descendants(pid)) {
    try {
      kib += Number(/^Rss:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${member}/smaps_rollup`, "utf8"))[1]);
    } catch {}
  }
  return kib / 1024;
}
