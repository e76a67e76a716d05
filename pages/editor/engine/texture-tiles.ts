import type { Appearance } from '../document/papers';

// The 160 × 160 paper textures, generated from fixed seeds so every export
// and audience frame shows the same grain. Pure: pixels only, no canvas.

export const TEXTURE_SIZE = 160;
export const TEXTURED_PAPERS = ['watercolor', 'linen', 'kraft', 'engineering', 'blueprint', 'slate'] as const;
export type TexturedPaper = (typeof TEXTURED_PAPERS)[number];

const SEEDS: Record<TexturedPaper, number> = {
  watercolor: 1715004, linen: 2899278, kraft: 4017759, engineering: 5136234, blueprint: 6253179, slate: 6978444,
};

export function isTexturedPaper(paper: string): paper is TexturedPaper {
  return (TEXTURED_PAPERS as readonly string[]).includes(paper);
}

/** The generator's values in [0, 1), one per call. */
export function grainSequence(seed: number): () => number {
  let h = seed >>> 0;
  return () => {
    h = (Math.imul(h ^ (h >>> 15), h | 1) + 1831565813) >>> 0;
    return h / 2 ** 32;
  };
}

type Rgb = [number, number, number];
type PixelRule = (x: number, y: number, w: number) => Rgb;

const weave = (i: number) => (i % 4 === 0 ? -4 : i % 4 === 2 ? 3 : 0);

const RULES: Record<TexturedPaper, Record<Appearance, PixelRule>> = {
  watercolor: {
    light: (x, y, w) => {
      const m = Math.sin(0.28 * x + 1.4 * w) * Math.cos(0.28 * y + 1.4 * w);
      const y0 = 244 + 5 * m + 9 * (w - 0.5);
      return [y0, y0 - 4, y0 - 12];
    },
    dark: (x, y, w) => {
      const m = Math.sin(0.28 * x + 1.4 * w) * Math.cos(0.28 * y + 1.4 * w);
      const y0 = 30 + 3.5 * m + 7 * (w - 0.5);
      return [y0, y0 - 2, y0 - 4];
    },
  },
  linen: {
    light: (x, y, w) => {
      const s = (x + y) % 8 < 4 ? weave(x) : weave(y);
      const v = 238 + s + 8 * (w - 0.5);
      return [v, v - 5, v - 14];
    },
    dark: (x, y, w) => {
      const s = (x + y) % 8 < 4 ? weave(x) : weave(y);
      const v = 33 + 0.8 * s + 6 * (w - 0.5);
      return [v, v - 3, v - 7];
    },
  },
  kraft: {
    light: (_x, _y, w) => {
      const m = kraftGrain(w);
      return [228 + m, 213 + 0.92 * m, 190 + 0.85 * m];
    },
    dark: (_x, _y, w) => {
      const m = kraftGrain(w);
      return [41 + 0.7 * m, 33 + 0.55 * m, 25 + 0.45 * m];
    },
  },
  engineering: {
    light: (_x, _y, w) => { const m = 6 * (w - 0.5); return [244 + m, 239 + m, 224 + m]; },
    dark: (_x, _y, w) => { const m = 6 * (w - 0.5); return [20 + 0.6 * m, 30 + 0.8 * m, 26 + 0.7 * m]; },
  },
  blueprint: {
    light: (_x, _y, w) => { const m = 9 * (w - 0.5); return [19 + 0.5 * m, 49 + 0.8 * m, 79 + m]; },
    dark: (_x, _y, w) => { const m = 9 * (w - 0.5); return [12 + 0.5 * m, 32 + 0.8 * m, 54 + m]; },
  },
  slate: {
    light: (_x, _y, w) => { const m = slateGrain(w); return [28 + m, 32 + m, 35 + m]; },
    dark: (_x, _y, w) => { const m = slateGrain(w); return [19 + m, 22 + m, 25 + m]; },
  },
};

function kraftGrain(w: number): number {
  if (w > 0.965) return -18;
  if (w < 0.03) return 10;
  return 11 * (w - 0.5);
}

function slateGrain(w: number): number {
  return w > 0.98 ? 12 : 8 * (w - 0.5);
}

/** RGBA pixels of one opaque texture tile, row by row. */
export function textureTilePixels(paper: TexturedPaper, appearance: Appearance): Uint8ClampedArray {
  const next = grainSequence(SEEDS[paper]);
  const rule = RULES[paper][appearance];
  const pixels = new Uint8ClampedArray(TEXTURE_SIZE * TEXTURE_SIZE * 4);
  let i = 0;
  for (let y = 0; y < TEXTURE_SIZE; y++) {
    for (let x = 0; x < TEXTURE_SIZE; x++) {
      const [r, g, b] = rule(x, y, next());
      // Uint8ClampedArray rounds half to even; the format rounds half up.
      pixels[i++] = Math.min(255, Math.max(0, Math.round(r)));
      pixels[i++] = Math.min(255, Math.max(0, Math.round(g)));
      pixels[i++] = Math.min(255, Math.max(0, Math.round(b)));
      pixels[i++] = 255;
    }
  }
  return pixels;
}
