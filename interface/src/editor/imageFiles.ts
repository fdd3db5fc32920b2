// Images go into a note inline, as data URLs.

export function read_data_url(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(reader.error));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

/** The first clipboard item that is an image and yields a file. */
export function first_pasted_image(items: DataTransferItemList): File | null {
  for (const item of Array.from(items)) {
    if (!item.type.startsWith("image")) continue;
    const file = item.getAsFile();
    if (file) return file;
  }
  return null;
}
