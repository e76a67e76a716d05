import { describe, expect, it } from 'vitest';
import { encodeWebP, encodeWebPWithWasm } from './encode';

/** A photo-like sample: gradients, soft shapes and some grain. */
function sampleCanvas(width = 640, height = 480): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d')!;
  const g = ctx.createLinearGradient(0, 0, width, height);
  g.addColorStop(0, '#7cc4e4');
  g.addColorStop(1, '#c77c42');
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, width, height);
  for (let i = 0; i < 40; i++) {
    ctx.fillStyle = `hsla(${(i * 37) % 360}, 60%, 50%, 0.35)`;
    ctx.beginPath();
    ctx.arc((i * 97) % width, (i * 61) % height, 20 + (i % 7) * 9, 0, Math.PI * 2);
    ctx.fill();
  }
  const image = ctx.getImageData(0, 0, width, height);
  let h = 12345;
  for (let i = 0; i < image.data.length; i += 4) {
    h = Math.imul(h ^ (h >>> 15), h | 1) >>> 0;
    const n = (h & 15) - 8;
    image.data[i] += n;
    image.data[i + 1] += n;
    image.data[i + 2] += n;
  }
  ctx.putImageData(image, 0, 0);
  return canvas;
}

async function header(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  return String.fromCharCode(...bytes.slice(0, 4), ...bytes.slice(8, 12));
}

describe('WebP encoding', () => {
  it('the WebAssembly encoder writes WebP that decodes to the same size, far smaller than PNG', async () => {
    const canvas = sampleCanvas();
    const pixels = canvas.getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height);
    const png = await new Promise<Blob>((resolve) => canvas.toBlob((b) => resolve(b!), 'image/png'));
    const t0 = performance.now();
    const webp = await encodeWebPWithWasm(pixels, 0.8);
    const ms = performance.now() - t0;
    expect(await header(webp)).toBe('RIFFWEBP');
    const decoded = await createImageBitmap(webp);
    expect([decoded.width, decoded.height]).toEqual([640, 480]);
    console.log(`sample 640x480: PNG ${png.size} B, WebP (wasm, q 0.8) ${webp.size} B in ${ms.toFixed(0)} ms`);
    expect(webp.size).toBeLessThan(png.size / 2);
  });

  it('falls back to WebAssembly when the canvas answers with PNG', async () => {
    const canvas = sampleCanvas(64, 48);
    // What WebKitGTK does: any requested type comes back as PNG.
    const toBlob = canvas.toBlob.bind(canvas);
    canvas.toBlob = (callback, _type, quality) => toBlob(callback, 'image/png', quality);
    const result = await encodeWebP(canvas);
    expect(result.encoder).toBe('wasm');
    expect(result.blob.type).toBe('image/webp');
    expect(await header(result.blob)).toBe('RIFFWEBP');
    expect((await encodeWebP(sampleCanvas(64, 48))).encoder).toBe('canvas');
  });
});
