import encodeWithWasm from '@jsquash/webp/encode';

// WebP encoding of images for drawings. Chromium's canvas encodes WebP itself;
// WebKitGTK's silently returns PNG instead, so there the libwebp WebAssembly
// build does it (the page's policy must allow 'wasm-unsafe-eval').

export type WebPEncoder = 'canvas' | 'wasm';

export interface EncodedWebP {
  blob: Blob;
  encoder: WebPEncoder;
}

function canvasToBlob(canvas: HTMLCanvasElement, type: string, quality: number): Promise<Blob | null> {
  return new Promise((resolve) => canvas.toBlob(resolve, type, quality));
}

/** `quality` is 0..1, as for the canvas API. */
export async function encodeWebP(canvas: HTMLCanvasElement, quality = 0.8): Promise<EncodedWebP> {
  const native = await canvasToBlob(canvas, 'image/webp', quality);
  // An engine without a WebP encoder hands back PNG under the same call.
  if (native && native.type === 'image/webp') return { blob: native, encoder: 'canvas' };
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('Image encoding is unavailable.');
  const pixels = ctx.getImageData(0, 0, canvas.width, canvas.height);
  const bytes = await encodeWithWasm(pixels, { quality: Math.round(quality * 100) });
  return { blob: new Blob([bytes], { type: 'image/webp' }), encoder: 'wasm' };
}

/** WebP through WebAssembly regardless of the engine (for measuring and tests). */
export async function encodeWebPWithWasm(pixels: ImageData, quality = 0.8): Promise<Blob> {
  const bytes = await encodeWithWasm(pixels, { quality: Math.round(quality * 100) });
  return new Blob([bytes], { type: 'image/webp' });
}
