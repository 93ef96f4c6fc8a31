// WebKitGTK draws no image from a data URL of 64 MiB or more, which an image of about 48 MB
// already makes. A window that shows such an image shows a copy scaled to its width instead.

// Data URLs up to this length are shown as they are.
export const maxImageDataUrlLength = 32 * 1024 * 1024;

// Twice the windows' width (420 px), for sharp pictures on high-density screens.
const previewWidth = 840;

// Decodes the bytes without a URL and draws them at most `previewWidth` wide; resolves to a
// PNG data URL of that copy.
export async function scaledImagePreview(bytes: Uint8Array, mime: string): Promise<string> {
  const bitmap = await createImageBitmap(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: mime }));
  try {
    const scale = Math.min(1, previewWidth / bitmap.width);
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.round(bitmap.width * scale));
    canvas.height = Math.max(1, Math.round(bitmap.height * scale));
    const context = canvas.getContext('2d');
    if (!context) throw new Error('no 2d canvas');
    context.drawImage(bitmap, 0, 0, canvas.width, canvas.height);
    return canvas.toDataURL('image/png');
  } finally {
    bitmap.close();
  }
}
