import type { Point } from './types';

// The chisel-tip marker, rasterised in plain JavaScript so that the editor,
// the audience window and the LAN viewer draw identical pixels. Ink does not
// build up while a stroke goes on; it darkens only where the stroke crosses
// an earlier part of itself at least three tip lengths back.

export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

const TILE = 64;
const STAMP_ANGLE = -Math.PI / 5;
const LAYER_ALPHA = 0.32;

interface Tile {
  alpha: Float32Array;
  /** Stroke distance of the last layer; 0 means never layered (distances start at 1). */
  distance: Float32Array;
  coverage: Uint8Array;
}

export function markerPixelRatio(devicePixelRatio: number, canvasWidth: number, canvasHeight: number): number {
  const cap = 4096 / Math.max(1, canvasWidth, canvasHeight);
  return Math.min(2, Math.max(0.5, Math.min(2, devicePixelRatio, cap)));
}

/**
 * One layering step for a pixel. `alpha` is the current alpha (0..1), `b` the
 * coverage the pixel received from this stamp (0..255), `distance` the stroke
 * distance of the pixel along the stroke. Returns the new state or null when
 * the pixel stays as it is.
 */
export function layerPixel(
  alpha: number,
  lastDistance: number,
  lastCoverage: number,
  coverage: number,
  distance: number,
  tipLength: number,
): { alpha: number; distance: number; coverage: number } | null {
  const a = (LAYER_ALPHA * coverage) / 255;
  if (lastDistance === 0 || distance - lastDistance >= 3 * tipLength) {
    return { alpha: a + alpha * (1 - a), distance, coverage };
  }
  if (coverage > lastCoverage) {
    const earlier = (LAYER_ALPHA * lastCoverage) / 255;
    const without = Math.min(1, Math.max(0, (alpha - earlier) / (1 - earlier)));
    return { alpha: a + without * (1 - a), distance: lastDistance, coverage };
  }
  return null;
}

export class MarkerRaster {
  readonly width: number;
  readonly height: number;
  /** Tip length in surface pixels. */
  readonly tip: number;
  private readonly tilesX: number;
  private readonly tiles: (Tile | null)[];
  private dirtyRect: Rect | null = null;
  /** Region changed since the last takeChanged(). */
  private changed: Rect | null = null;
  private distance = 0;
  private lastMid: Point | null = null;
  private prev: Point | null = null;

  /** `tip` = 3.2 × width × zoom × pixel ratio; sizes in surface pixels. */
  constructor(
    width: number,
    height: number,
    tip: number,
    private readonly pixelRatio: number,
  ) {
    this.width = Math.max(2, Math.round(width));
    this.height = Math.max(2, Math.round(height));
    this.tip = tip;
    this.tilesX = Math.ceil(this.width / TILE);
    this.tiles = new Array(this.tilesX * Math.ceil(this.height / TILE)).fill(null);
  }

  /** Adds a sample in surface pixels. */
  add(p: Point): void {
    if (!this.prev) {
      this.stampSegment(p, p, 0);
      this.prev = p;
      this.lastMid = p;
      return;
    }
    const from = this.lastMid!;
    const control = this.prev;
    const to = { x: (control.x + p.x) / 2, y: (control.y + p.y) / 2 };
    const chord = Math.hypot(to.x - from.x, to.y - from.y);
    const polygon = Math.hypot(control.x - from.x, control.y - from.y) + Math.hypot(to.x - control.x, to.y - control.y);
    const pieces = Math.min(12, Math.max(1, Math.ceil(Math.max(chord, polygon) / Math.max(3, 0.25 * this.tip))));
    let a = from;
    for (let k = 1; k <= pieces; k++) {
      const t = k / pieces;
      const u = 1 - t;
      const b = {
        x: u * u * from.x + 2 * u * t * control.x + t * t * to.x,
        y: u * u * from.y + 2 * u * t * control.y + t * t * to.y,
      };
      this.stampSegment(a, b, this.distance);
      this.distance += Math.hypot(b.x - a.x, b.y - a.y);
      a = b;
    }
    this.lastMid = to;
    this.prev = p;
  }

  /** Ends the stroke: the last half-piece up to the last sample. */
  end(): void {
    if (!this.prev || !this.lastMid) return;
    const a = this.lastMid;
    const b = this.prev;
    if (a.x === b.x && a.y === b.y) return;
    this.stampSegment(a, b, this.distance);
    this.distance += Math.hypot(b.x - a.x, b.y - a.y);
    this.lastMid = b;
  }

  get dirty(): Rect | null {
    return this.dirtyRect && { ...this.dirtyRect };
  }

  /** The region changed since the previous call, for incremental previews. */
  takeChanged(): Rect | null {
    const rect = this.changed;
    this.changed = null;
    return rect;
  }

  alphaAt(x: number, y: number): number {
    const tile = this.tiles[Math.floor(y / TILE) * this.tilesX + Math.floor(x / TILE)];
    return tile ? tile.alpha[(y % TILE) * TILE + (x % TILE)] : 0;
  }

  /** RGBA pixels of a region in colour `rgb`, alpha from the ink. */
  readPixels(rect: Rect, rgb: readonly [number, number, number]): Uint8ClampedArray<ArrayBuffer> {
    const out = new Uint8ClampedArray(rect.width * rect.height * 4);
    for (let y = 0; y < rect.height; y++) {
      const sy = rect.y + y;
      for (let x = 0; x < rect.width; x++) {
        const alpha = this.alphaAt(rect.x + x, sy);
        if (alpha === 0) continue;
        const o = (y * rect.width + x) * 4;
        out[o] = rgb[0];
        out[o + 1] = rgb[1];
        out[o + 2] = rgb[2];
        out[o + 3] = Math.round(alpha * 255);
      }
    }
    return out;
  }

  private tileAt(x: number, y: number): Tile {
    const index = Math.floor(y / TILE) * this.tilesX + Math.floor(x / TILE);
    let tile = this.tiles[index];
    if (!tile) {
      tile = {
        alpha: new Float32Array(TILE * TILE),
        distance: new Float32Array(TILE * TILE),
        coverage: new Uint8Array(TILE * TILE),
      };
      this.tiles[index] = tile;
    }
    return tile;
  }

  /** Stamps the chisel tip along a straight segment and layers the result. */
  private stampSegment(a: Point, b: Point, startDistance: number): void {
    const l = this.tip;
    const d = Math.max(2 * this.pixelRatio, 0.36 * l);
    const half = Math.max(0, (l - d) / 2);
    const radius = d / 2;
    const grow = l / 2 + 2 * this.pixelRatio;
    const x0 = Math.max(0, Math.floor(Math.min(a.x, b.x) - grow));
    const y0 = Math.max(0, Math.floor(Math.min(a.y, b.y) - grow));
    const x1 = Math.min(this.width, Math.ceil(Math.max(a.x, b.x) + grow));
    const y1 = Math.min(this.height, Math.ceil(Math.max(a.y, b.y) + grow));
    if (x1 <= x0 || y1 <= y0) return;
    const w = x1 - x0;
    const h = y1 - y0;
    const scratch = new Uint8ClampedArray(w * h);

    const segLength = Math.hypot(b.x - a.x, b.y - a.y);
    const spacing = Math.max(1, 0.25 * d);
    const count = segLength < 0.001 ? 1 : Math.ceil(segLength / spacing) + 1;
    const ux = Math.cos(STAMP_ANGLE) * half;
    const uy = Math.sin(STAMP_ANGLE) * half;
    const isDot = half < 0.25;
    for (let k = 0; k < count; k++) {
      const t = count === 1 ? 0 : k / (count - 1);
      const cx = a.x + (b.x - a.x) * t;
      const cy = a.y + (b.y - a.y) * t;
      const sx0 = isDot ? cx : cx - ux;
      const sy0 = isDot ? cy : cy - uy;
      const sx1 = isDot ? cx : cx + ux;
      const sy1 = isDot ? cy : cy + uy;
      const bx0 = Math.max(x0, Math.floor(Math.min(sx0, sx1) - radius - 1));
      const by0 = Math.max(y0, Math.floor(Math.min(sy0, sy1) - radius - 1));
      const bx1 = Math.min(x1, Math.ceil(Math.max(sx0, sx1) + radius + 1));
      const by1 = Math.min(y1, Math.ceil(Math.max(sy0, sy1) + radius + 1));
      const vx = sx1 - sx0;
      const vy = sy1 - sy0;
      const vv = vx * vx + vy * vy;
      for (let py = by0; py < by1; py++) {
        const pcy = py + 0.5;
        for (let px = bx0; px < bx1; px++) {
          const pcx = px + 0.5;
          let s = vv > 0 ? ((pcx - sx0) * vx + (pcy - sy0) * vy) / vv : 0;
          s = s < 0 ? 0 : s > 1 ? 1 : s;
          const dist = Math.hypot(pcx - (sx0 + vx * s), pcy - (sy0 + vy * s));
          // One pixel of antialiasing across the edge, as a canvas stroke gives.
          const cover = radius - dist + 0.5;
          if (cover <= 0) continue;
          const value = cover >= 1 ? 255 : Math.round(cover * 255);
          const o = (py - y0) * w + (px - x0);
          if (value > scratch[o]) scratch[o] = value;
        }
      }
    }

    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const dd = dx * dx + dy * dy;
    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) {
        const coverage = scratch[y * w + x];
        if (coverage === 0) continue;
        const px = x0 + x;
        const py = y0 + y;
        let t = dd > 0 ? ((px + 0.5 - a.x) * dx + (py + 0.5 - a.y) * dy) / dd : 0;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        const distance = startDistance + t * segLength + 1;
        const tile = this.tileAt(px, py);
        const i = (py % TILE) * TILE + (px % TILE);
        const next = layerPixel(tile.alpha[i], tile.distance[i], tile.coverage[i], coverage, distance, l);
        if (!next) continue;
        tile.alpha[i] = next.alpha;
        tile.distance[i] = next.distance;
        tile.coverage[i] = next.coverage;
        if (px < minX) minX = px;
        if (py < minY) minY = py;
        if (px > maxX) maxX = px;
        if (py > maxY) maxY = py;
      }
    }
    if (maxX < minX) return;
    const rect = { x: minX, y: minY, width: maxX - minX + 1, height: maxY - minY + 1 };
    this.dirtyRect = unionRect(this.dirtyRect, rect);
    this.changed = unionRect(this.changed, rect);
  }
}

export function unionRect(a: Rect | null, b: Rect): Rect {
  if (!a) return { ...b };
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return {
    x,
    y,
    width: Math.max(a.x + a.width, b.x + b.width) - x,
    height: Math.max(a.y + a.height, b.y + b.height) - y,
  };
}
