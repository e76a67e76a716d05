import type { Point, StrokeSample } from './types';

// Where the natural-media brushes put their stamps. The stroke is a chain of
// quadratic pieces through the sample midpoints (as the marker's); piece i
// exists once sample i does, and its stamps come from a generator seeded with
// (stroke seed, i) and from samples i − 2 … i alone. So a stroke fed in any
// number of chunks yields the same stamps, in the same order, as one fed at
// once — which is what lets the live preview, the finished image and the
// audience's mirror agree pixel for pixel.

export type NaturalMediaKind = 'pencil' | 'watercolor';
export type NaturalMediaPreset = 'driftpad-soft-pencil' | 'driftpad-wet-brush';

export const PRESET_OF: Record<NaturalMediaKind, NaturalMediaPreset> = {
  pencil: 'driftpad-soft-pencil',
  watercolor: 'driftpad-wet-brush',
};

export interface PresetParams {
  type: 'default' | 'custom';
  /** Stamp diameter as a multiple of the stroke weight. */
  weight: number;
  /** How far stamps stray from the path, times the weight. */
  scatter: number;
  /** Share of the stamp radius that is solid; the rest fades out. */
  sharpness?: number;
  /** Paper tooth fineness: a cell of the tooth is 4.2 weights / grain. */
  grain?: number;
  /** Ink per stamp, 0..255. */
  opacity: number;
  /** Stamp spacing, times the weight. */
  spacing: number;
  /**
   * The stroke's pressure profile. Strokes here are drawn as they grow and
   * their length is never known in advance, so the engine takes the
   * profile's peak as the size at full pen pressure (see `sizeFor`).
   */
  pressure: { type: 'gaussian'; curve: readonly [number, number]; minMax: readonly [number, number] } | readonly number[];
  rotate: 'natural' | 'random';
  /** Relative per-stamp variation of the ink. */
  noise: number;
}

export const PRESETS: Record<NaturalMediaPreset, PresetParams> = {
  'driftpad-soft-pencil': {
    type: 'default', weight: 0.38, scatter: 0.22, sharpness: 0.45, grain: 14, opacity: 220, spacing: 0.09,
    pressure: { type: 'gaussian', curve: [0.18, 0.22], minMax: [1.12, 0.85] }, rotate: 'natural', noise: 0.1,
  },
  'driftpad-wet-brush': {
    type: 'custom', weight: 4, scatter: 0.16, opacity: 16, spacing: 1.35,
    pressure: [0.82, 1.1, 0.76], rotate: 'random', noise: 0.22,
  },
};

// Pencil stamps deposit a share of the preset's opacity: a pixel of the line
// is covered by several scattered dots, and the paper's tooth shows through.
const PENCIL_DEPOSIT = 0.42;
// The wash's tip is wide and its stamps overlap a few dozen times: dense
// enough that the tip's pooled rim sweeps into an edge instead of showing as
// rings, each stamp carrying correspondingly less pigment.
const WASH_SPACING = 0.045;
const WASH_DEPOSIT = 0.5;
const WASH_DIAMETER = 0.6;
// Light pencil strokes stray further from the path, up to this size factor.
const minPencilSize = 0.5;
// The size factor at the lightest pen pressure; it rises linearly to the
// profile's peak at full pressure (and for pointers without pressure).
const PRESSURE_FLOOR: Record<NaturalMediaKind, number> = { pencil: 0.3, watercolor: 0.45 };

function peakOf(pressure: PresetParams['pressure']): number {
  return 'minMax' in pressure ? Math.max(...pressure.minMax) : Math.max(...pressure);
}

/** Margin around the samples' box, in the samples' pixels; w already zoomed. */
export function naturalMediaMargin(kind: NaturalMediaKind, width: number): number {
  return kind === 'watercolor' ? Math.max(24, 6 * width) : Math.max(16, 3.5 * width);
}

/** One stamp, in the surface pixels the points were given in. */
export interface Stamp {
  x: number;
  y: number;
  radius: number;
  /** Radians. */
  angle: number;
  /** Ink 0..1 at the stamp's centre. */
  alpha: number;
  /** Paper tooth level above which the pencil deposits (lower with more pressure). */
  tooth: number;
}

/** Floats per stamp in `StampBatch.data`: x, y, radius, angle, alpha, tooth. */
export const STAMP_FLOATS = 6;

export interface StampBatch {
  data: Float32Array;
  count: number;
}

/** The generator of one piece: mulberry32 seeded by a hash of seed and index. */
export function pieceRandom(seed: number, index: number): () => number {
  let a = Math.imul(seed ^ 0x5bd1e995, 0x9e3779b1) ^ Math.imul(index + 1, 0x85ebca6b);
  a = Math.imul(a ^ (a >>> 13), 0xc2b2ae35) ^ (a >>> 16);
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** A bounded bell curve: the sum of four uniforms, centred and scaled to unit variance (|g| < 3.47). */
function bell(random: () => number): number {
  return (random() + random() + random() + random() - 2) * Math.sqrt(3);
}

/** The stamp's reach from its centre, in pixels: what it can touch at any rotation. */
export function stampReach(radius: number): number {
  return (radius + 1) * Math.SQRT2 + 1;
}

/** How far any stamp of the kind can reach from the path, for a weight. */
export function maxStampReach(kind: NaturalMediaKind, weight: number): number {
  const p = PRESETS[PRESET_OF[kind]];
  const size = peakOf(p.pressure);
  if (kind === 'pencil') {
    const radius = Math.max(0.5, (p.weight * weight * size * 1.15) / 2);
    const stray = (weight * p.scatter * (p.sharpness! + (1 - p.sharpness!) * 3.47)) / minPencilSize;
    return stray + stampReach(radius);
  }
  const radius = Math.max(0.5, (p.weight * WASH_DIAMETER * weight * size * 1.03) / 2);
  return weight * p.scatter * Math.SQRT2 + stampReach(radius);
}

interface PathPoint extends Point {
  pressure: number;
}

const mid = (a: PathPoint, b: PathPoint): PathPoint => ({
  x: (a.x + b.x) / 2, y: (a.y + b.y) / 2, pressure: (a.pressure + b.pressure) / 2,
});

/**
 * Turns samples (surface pixels, pressure 0.01..1 or absent for 1) into
 * stamps, piece by piece. `add` returns the stamps of the pieces the new
 * samples complete; `end` those of the last half piece up to the last sample.
 */
export class StampPlanner {
  readonly params: PresetParams;
  private pieces = 0;
  private prev: PathPoint | null = null;
  private lastMid: PathPoint | null = null;
  private ended = false;
  private data = new Float32Array(256 * STAMP_FLOATS);
  private count = 0;

  constructor(
    readonly kind: NaturalMediaKind,
    readonly seed: number,
    readonly weight: number,
  ) {
    this.params = PRESETS[PRESET_OF[kind]];
  }

  /** Where the stroke began (the paper's texture is laid out from here), or null before the first sample. */
  origin: Point | null = null;

  add(samples: readonly StrokeSample[]): StampBatch {
    if (this.ended) throw new Error('The stroke has ended.');
    this.count = 0;
    for (const s of samples) {
      const p: PathPoint = { x: s.x, y: s.y, pressure: s.pressure ?? 1 };
      if (!this.prev) {
        this.origin = { x: p.x, y: p.y };
        // Piece 0: the touch-down, stamped where the pen lands.
        this.stampPiece(p, p, p, true);
        this.prev = p;
        this.lastMid = p;
        continue;
      }
      const to = mid(this.prev, p);
      this.stampPiece(this.lastMid!, this.prev, to, false);
      this.lastMid = to;
      this.prev = p;
    }
    return this.batch();
  }

  end(): StampBatch {
    this.count = 0;
    if (!this.ended && this.prev && this.lastMid) {
      const a = this.lastMid;
      const b = this.prev;
      if (a.x !== b.x || a.y !== b.y) this.stampPiece(a, mid(a, b), b, false);
    }
    this.ended = true;
    return this.batch();
  }

  private batch(): StampBatch {
    return { data: this.data.subarray(0, this.count * STAMP_FLOATS), count: this.count };
  }

  private push(stamp: Stamp): void {
    if ((this.count + 1) * STAMP_FLOATS > this.data.length) {
      const grown = new Float32Array(this.data.length * 2);
      grown.set(this.data);
      this.data = grown;
    }
    const o = this.count * STAMP_FLOATS;
    this.data[o] = stamp.x;
    this.data[o + 1] = stamp.y;
    this.data[o + 2] = stamp.radius;
    this.data[o + 3] = stamp.angle;
    this.data[o + 4] = stamp.alpha;
    this.data[o + 5] = stamp.tooth;
    this.count += 1;
  }

  /** Stamps one quadratic piece from `a` through control `c` to `b`. */
  private stampPiece(a: PathPoint, c: PathPoint, b: PathPoint, touchDown: boolean): void {
    const random = pieceRandom(this.seed, this.pieces);
    this.pieces += 1;
    const spacing = Math.max(
      0.25,
      this.params.spacing * this.weight * (this.kind === 'watercolor' ? WASH_SPACING : 1),
    );
    // Arc length over a fine polyline; pieces are short, 16 steps is plenty.
    const STEPS = 16;
    const xs = new Float64Array(STEPS + 1);
    const ys = new Float64Array(STEPS + 1);
    const lengths = new Float64Array(STEPS + 1);
    for (let k = 0; k <= STEPS; k++) {
      const t = k / STEPS;
      const u = 1 - t;
      xs[k] = u * u * a.x + 2 * u * t * c.x + t * t * b.x;
      ys[k] = u * u * a.y + 2 * u * t * c.y + t * t * b.y;
      if (k > 0) lengths[k] = lengths[k - 1] + Math.hypot(xs[k] - xs[k - 1], ys[k] - ys[k - 1]);
    }
    const length = lengths[STEPS];
    // Stochastic rounding keeps the ink per unit length independent of how
    // finely the pointer was sampled.
    const phase = random();
    // The touch-down gets the ink of a third of a weight of travel.
    const count = touchDown ? Math.max(1, Math.round(this.weight / 3 / spacing)) : Math.floor(length / spacing + phase);
    let k = 0;
    for (let n = 0; n < count; n++) {
      const along = touchDown ? 0 : ((n + random()) / count) * length;
      while (k < STEPS - 1 && lengths[k + 1] < along) k++;
      const span = lengths[k + 1] - lengths[k];
      const f = span > 0 ? (along - lengths[k]) / span : 0;
      const x = xs[k] + (xs[k + 1] - xs[k]) * f;
      const y = ys[k] + (ys[k + 1] - ys[k]) * f;
      const t = (k + f) / STEPS;
      const u = 1 - t;
      const pressure = u * u * a.pressure + 2 * u * t * c.pressure + t * t * b.pressure;
      let dx = xs[k + 1] - xs[k];
      let dy = ys[k + 1] - ys[k];
      const d = Math.hypot(dx, dy);
      if (d > 0) {
        dx /= d;
        dy /= d;
      } else {
        dx = 1;
        dy = 0;
      }
      this.push(this.kind === 'pencil' ? this.pencilStamp(random, x, y, dx, dy, pressure) : this.washStamp(random, x, y, pressure));
    }
  }

  private sizeFor(pressure: number): number {
    const low = PRESSURE_FLOOR[this.kind];
    return low + (peakOf(this.params.pressure) - low) * Math.min(1, Math.max(0, pressure));
  }

  private pencilStamp(random: () => number, x: number, y: number, dx: number, dy: number, pressure: number): Stamp {
    const p = this.params;
    const size = this.sizeFor(pressure);
    const w = this.weight;
    const diameter = p.weight * w * size * (0.85 + 0.3 * random());
    // Thin lines keep a pixel-wide dot and lose ink instead of width.
    const radius = Math.max(0.5, diameter / 2);
    const area = Math.min(1, (diameter / 2 / radius) ** 2);
    const stray = (w * p.scatter * (p.sharpness! + (1 - p.sharpness!) * Math.abs(bell(random)))) / Math.max(minPencilSize, size);
    const across = stray * (2 * random() - 1);
    const lengthwise = 0.3 * stray * (2 * random() - 1);
    const ink = (p.opacity / 255) * PENCIL_DEPOSIT * (0.55 + 0.45 * pressure) * (1 + p.noise * (2 * random() - 1));
    return {
      x: x - dy * across + dx * lengthwise,
      y: y + dx * across + dy * lengthwise,
      radius,
      angle: Math.atan2(dy, dx),
      alpha: Math.min(1, ink * area),
      // A lighter hand catches only the tops of the paper's tooth.
      tooth: 0.62 - 0.34 * pressure,
    };
  }

  private washStamp(random: () => number, x: number, y: number, pressure: number): Stamp {
    const p = this.params;
    const size = this.sizeFor(pressure);
    const w = this.weight;
    const diameter = p.weight * WASH_DIAMETER * w * size * (0.97 + 0.06 * random());
    const radius = Math.max(0.5, diameter / 2);
    const area = Math.min(1, (diameter / 2 / radius) ** 2);
    const ox = w * p.scatter * (2 * random() - 1);
    const oy = w * p.scatter * (2 * random() - 1);
    const angle = random() * Math.PI * 2;
    const ink = (p.opacity / 255) * WASH_DEPOSIT * (0.6 + 0.4 * pressure) * (1 + p.noise * (2 * random() - 1));
    return { x: x + ox, y: y + oy, radius, angle, alpha: Math.min(1, ink * area), tooth: 0 };
  }
}
