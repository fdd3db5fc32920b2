// Pictures that arrive in pasted or dropped markup. The web view hands a
// copied picture over as markup whose image points at a page-local address
// (blob:...), which is gone after a restart; such a picture is read and kept
// in the note as a data URL, like one chosen through Insert Image. Network
// addresses stay as written (the page never loads them). A picture that
// cannot be read is left out, and the rest of the paste stays.
import { Fragment, Slice, type Node } from "@tiptap/pm/model";
import { read_data_url } from "./imageFiles";

const NETWORK_SCHEMES = new Set(["http", "https", "ftp"]);

type Address = { kind: "data" | "network" | "local"; url: string } | { kind: "unusable" };

/** By the address's own scheme; one without (a relative address) is the page's own. */
function classify(src: string): Address {
  const scheme = /^\s*([a-z][a-z0-9+.-]*):/i.exec(src)?.[1].toLowerCase();
  if (scheme === "data") return { kind: "data", url: src };
  if (scheme !== undefined && NETWORK_SCHEMES.has(scheme)) return { kind: "network", url: src };
  try {
    return { kind: "local", url: new URL(src, document.baseURI).href };
  } catch {
    return { kind: "unusable" };
  }
}

const is_image = (node: Node) => node.type.name === "image";

function image_sources(fragment: Fragment, into: Set<string>): Set<string> {
  fragment.descendants((node) => {
    if (is_image(node)) into.add(String(node.attrs.src ?? ""));
  });
  return into;
}

/** Whether the slice holds a picture that is neither a data URL nor a network address. */
export function holds_page_local_pictures(slice: Slice): boolean {
  for (const src of image_sources(slice.content, new Set())) {
    const kind = classify(src).kind;
    if (kind === "local" || kind === "unusable") return true;
  }
  return false;
}

/** The picture at a page-local address as a data URL; fails for anything that is no image. */
export async function read_local_picture(url: string): Promise<string> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`no picture at ${url}`);
  const blob = await response.blob();
  if (!blob.type.startsWith("image/")) throw new Error(`not a picture at ${url}`);
  return read_data_url(blob);
}

function map_images(fragment: Fragment, replace: (image: Node) => Node | null): Fragment {
  const children: Node[] = [];
  fragment.forEach((child) => {
    if (is_image(child)) {
      const kept = replace(child);
      if (kept) children.push(kept);
    } else {
      children.push(child.isLeaf ? child : child.copy(map_images(child.content, replace)));
    }
  });
  return Fragment.from(children);
}

/**
 * The slice with every page-local picture read into a data URL, and those
 * that cannot be read left out. Everything else is unchanged.
 */
export async function with_pictures_read(slice: Slice): Promise<Slice> {
  const read = new Map<string, string | null>();
  await Promise.all(
    [...image_sources(slice.content, new Set())].map(async (src) => {
      const address = classify(src);
      if (address.kind === "data" || address.kind === "network") read.set(src, src);
      else if (address.kind === "unusable") read.set(src, null);
      else read.set(src, await read_local_picture(address.url).catch(() => null));
    }),
  );
  const content = map_images(slice.content, (image) => {
    const src = read.get(String(image.attrs.src ?? ""));
    if (!src) return null;
    return image.type.create({ ...image.attrs, src }, null, image.marks);
  });
  return new Slice(content, slice.openStart, slice.openEnd);
}
