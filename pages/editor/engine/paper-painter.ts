import { isOlderPaper, type Appearance, type OlderPaper } from '../document/papers';
import { GRID_STEP } from './view-math';
import { TEXTURE_SIZE, isTexturedPaper, textureTilePixels, type TexturedPaper } from './texture-tiles';

// Paints a paper into a bitmap (exports, view snapshots, audience frames).
// The screen shows the same papers through the paper element (paper-screen).

type Context2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

const BASE: Record<Appearance, Record<string, string>> = {
  light: {
    paper: '#fcfcfb', grid: '#fcfcfb', white: '#ffffff', watercolor: '#f6f1e7', linen: '#efe9dc', kraft: '#e4d5be',
    engineering: '#f4efe0', blueprint: '#13314f', slate: '#1c2023',
  },
  dark: {
    paper: '#121214', grid: '#121214', white: '#0e0e10', watercolor: '#1e1c1a', linen: '#211e1a', kraft: '#292119',
    engineering: '#141e1a', blueprint: '#0c2036', slate: '#131619',
  },
};
const FALLBACK_BASE: Record<Appearance, string> = { light: '#ffffff', dark: '#121214' };

export function paperBaseColor(paper: string, appearance: Appearance): string {
  return Object.hasOwn(BASE[appearance], paper) ? BASE[appearance][paper] : FALLBACK_BASE[appearance];
}

const LINES: Record<'engineering' | 'blueprint', Record<Appearance, { minor: string; major: string }>> = {
  engineering: {
    light: { minor: 'rgba(65, 118, 96, 0.12)', major: 'rgba(54, 106, 84, 0.24)' },
    dark: { minor: 'rgba(116, 204, 166, 0.1)', major: 'rgba(116, 204, 166, 0.24)' },
  },
  blueprint: {
    light: { minor: 'rgba(130, 194, 255, 0.13)', major: 'rgba(170, 218, 255, 0.28)' },
    dark: { minor: 'rgba(120, 186, 255, 0.1)', major: 'rgba(155, 208, 255, 0.24)' },
  },
};

interface OlderTileSpec { height: number; base: Record<Appearance, string>; line: Record<Appearance, string>; marks: (ctx: Context2D) => void }

const OLDER_TILES: Record<OlderPaper, OlderTileSpec> = {
  notebook: {
    height: 24, base: { light: '#fffaf0', dark: '#252320' }, line: { light: '#c2d3df', dark: '#454a51' },
    marks: (ctx) => ctx.fillRect(0, 23, 24, 1),
  },
  crosshair: {
    height: 24, base: { light: '#eff7f2', dark: '#192823' }, line: { light: '#a6c3b2', dark: '#476054' },
    marks: (ctx) => { ctx.fillRect(9, 11.5, 6, 1); ctx.fillRect(11.5, 9, 1, 6); },
  },
  manuscript: {
    height: 72, base: { light: '#faf6f0', dark: '#252124' }, line: { light: '#c8bbb0', dark: '#54494d' },
    marks: (ctx) => { for (const y of [16, 24, 32, 40, 48]) ctx.fillRect(0, y, 24, 1); },
  },
};

const OLDER_TILE_SCALE = 4;
const tileCache = new Map<string, OffscreenCanvas>();

function cached(key: string, make: () => OffscreenCanvas): OffscreenCanvas {
  let tile = tileCache.get(key);
  if (!tile) {
    tile = make();
    tileCache.set(key, tile);
  }
  return tile;
}

export function textureTile(paper: TexturedPaper, appearance: Appearance): OffscreenCanvas {
  return cached(`texture/${paper}/${appearance}`, () => {
    const tile = new OffscreenCanvas(TEXTURE_SIZE, TEXTURE_SIZE);
    const data = new ImageData(textureTilePixels(paper, appearance) as Uint8ClampedArray<ArrayBuffer>, TEXTURE_SIZE, TEXTURE_SIZE);
    tile.getContext('2d')!.putImageData(data, 0, 0);
    return tile;
  });
}

/** An older paper's tile: 24 px wide rows drawn at 4× resolution. */
export function olderPaperTile(paper: OlderPaper, appearance: Appearance): OffscreenCanvas {
  return cached(`older/${paper}/${appearance}`, () => {
    const spec = OLDER_TILES[paper];
    const tile = new OffscreenCanvas(GRID_STEP * OLDER_TILE_SCALE, spec.height * OLDER_TILE_SCALE);
    const ctx = tile.getContext('2d')!;
    ctx.scale(OLDER_TILE_SCALE, OLDER_TILE_SCALE);
    ctx.fillStyle = spec.base[appearance];
    ctx.fillRect(0, 0, GRID_STEP, spec.height);
    ctx.fillStyle = spec.line[appearance];
    spec.marks(ctx);
    return tile;
  });
}

const phase = (offset: number, period: number) => ((offset % period) + period) % period;

function strokeLines(ctx: Context2D, width: number, height: number, u: number, v: number, step: number, lineWidth: number, color: string): void {
  ctx.beginPath();
  // From one step before the phase: a line just outside the edge may still reach into the bitmap.
  for (let x = u - step; x <= width + step; x += step) { ctx.moveTo(x, 0); ctx.lineTo(x, height); }
  for (let y = v - step; y <= height + step; y += step) { ctx.moveTo(0, y); ctx.lineTo(width, y); }
  ctx.lineWidth = lineWidth;
  ctx.strokeStyle = color;
  ctx.stroke();
}

/**
 * Paints `paper` into a bitmap whose top-left pixel shows scene point
 * (left, top) at `scale` pixels per scene unit.
 */
export function paintPaper(ctx: Context2D, paper: string, appearance: Appearance,
  width: number, height: number, left: number, top: number, scale: number): void {
  ctx.save();
  try {
    if (isOlderPaper(paper)) {
      const pattern = ctx.createPattern(olderPaperTile(paper, appearance), 'repeat')!;
      pattern.setTransform(new DOMMatrix().translate(-left * scale, -top * scale).scale(scale / OLDER_TILE_SCALE));
      ctx.fillStyle = pattern;
      ctx.fillRect(0, 0, width, height);
      return;
    }
    ctx.fillStyle = paperBaseColor(paper, appearance);
    ctx.fillRect(0, 0, width, height);
    if (isTexturedPaper(paper)) {
      ctx.fillStyle = ctx.createPattern(textureTile(paper, appearance), 'repeat')!;
      ctx.fillRect(0, 0, width, height);
    }
    const h = GRID_STEP * scale;
    const u = phase(-left * scale, h);
    const v = phase(-top * scale, h);
    const dark = appearance === 'dark';
    if (paper === 'grid') {
      strokeLines(ctx, width, height, u, v, h, Math.max(1, 0.5 * scale), dark ? 'rgba(245, 245, 247, 0.08)' : '#e0e4ea');
    } else if (paper === 'paper') {
      ctx.fillStyle = dark ? 'rgba(245, 245, 247, 0.16)' : '#c9cdd2';
      const r = Math.max(1, 1.15 * scale);
      ctx.beginPath();
      // Dots centred just above or left of the bitmap still show their other half.
      for (let y = v - h; y <= height + r; y += h) {
        for (let x = u - h; x <= width + r; x += h) {
          ctx.moveTo(x + r, y);
          ctx.arc(x, y, r, 0, Math.PI * 2);
        }
      }
      ctx.fill();
    } else if (paper === 'engineering' || paper === 'blueprint') {
      const colors = LINES[paper][appearance];
      strokeLines(ctx, width, height, u, v, h, Math.max(1, 0.5 * scale), colors.minor);
      const H = 4 * h;
      strokeLines(ctx, width, height, phase(-left * scale, H), phase(-top * scale, H), H, Math.max(1, 0.85 * scale), colors.major);
    }
  } finally {
    ctx.restore();
  }
}
