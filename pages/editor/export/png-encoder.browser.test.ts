import { describe, expect, it } from 'vitest';
import { encodePng } from './png-encoder';
import { newBitmap } from './renderers';

/** A bitmap with opaque shapes, a fully transparent area, a gradient and a half-transparent band. */
function sample(width: number, height: number): HTMLCanvasElement {
  const bitmap = newBitmap(width, height);
  const ctx = bitmap.getContext('2d')!;
  const gradient = ctx.createLinearGradient(0, 0, width, height);
  gradient.addColorStop(0, '#ff0000');
  gradient.addColorStop(1, '#0000ff');
  ctx.fillStyle = gradient;
  ctx.fillRect(0, 0, width, Math.ceil(height / 2));
  ctx.fillStyle = '#2a9d8f';
  ctx.fillRect(width / 4, height / 3, width / 2, height / 2);
  ctx.fillStyle = 'rgba(255, 255, 255, 0.5)';
  ctx.fillRect(0, height - 3, width, 2);
  ctx.clearRect(width - 5, 0, 5, 5);
  return bitmap;
}

async function decoded(png: Blob, width: number, height: number): Promise<Uint8ClampedArray> {
  const image = await createImageBitmap(png, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
  expect([image.width, image.height]).toEqual([width, height]);
  const canvas = newBitmap(width, height);
  canvas.getContext('2d')!.drawImage(image, 0, 0);
  return canvas.getContext('2d')!.getImageData(0, 0, width, height).data;
}

describe('encodePng', () => {
  it.each([
    { name: 'one band', width: 64, height: 40, band: 1 << 20 },
    { name: 'a band per row', width: 31, height: 17, band: 31 },
    { name: 'bands not dividing the height', width: 53, height: 29, band: 53 * 4 },
    { name: 'a single column', width: 1, height: 9, band: 2 },
    { name: 'a single pixel', width: 1, height: 1, band: 1 << 20 },
  ])('round-trips the pixels through the browser decoder: $name', async ({ width, height, band }) => {
    const bitmap = sample(width, height);
    const original = bitmap.getContext('2d')!.getImageData(0, 0, width, height).data;
    const png = await encodePng(bitmap, () => Promise.resolve(), band);
    expect(png.type).toBe('image/png');
    const bytes = new Uint8Array(await png.arrayBuffer());
    expect([...bytes.subarray(0, 8)]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    expect(new TextDecoder().decode(bytes.subarray(bytes.length - 8, bytes.length - 4))).toBe('IEND');
    const back = await decoded(png, width, height);
    let worst = 0;
    for (let i = 0; i < original.length; i++) {
      // Half-transparent pixels pass through premultiplied canvases on both sides.
      const tolerance = original[i - (i % 4) + 3] === 255 || original[i - (i % 4) + 3] === 0 ? 0 : 2;
      worst = Math.max(worst, Math.abs(original[i] - back[i]) - tolerance);
    }
    expect(worst).toBeLessThanOrEqual(0);
  });

  it('keeps the page answering while a large bitmap is encoded', async () => {
    const bitmap = sample(2000, 1500);
    let yields = 0;
    const png = await encodePng(bitmap, () => { yields += 1; return new Promise((resolve) => setTimeout(resolve, 0)); });
    expect(yields).toBeGreaterThan(1);
    expect((await decoded(png, 2000, 1500)).length).toBe(2000 * 1500 * 4);
  });
});
