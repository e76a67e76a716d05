import type { PointerState, TrailPoint } from './scene-types';

// The presenter's laser and spotlight, drawn the same way on the editor's
// overlay and on every receiver.

export const LASER_COLORS = [
  { id: 'sky', label: 'laser.sky', hex: '#0EA5E9', rgb: [14, 165, 233] },
  { id: 'emerald', label: 'laser.emerald', hex: '#10B981', rgb: [16, 185, 129] },
  { id: 'amber', label: 'laser.amber', hex: '#F59E0B', rgb: [245, 158, 11] },
  { id: 'violet', label: 'laser.violet', hex: '#8B5CF6', rgb: [139, 92, 246] },
  { id: 'coral', label: 'laser.coral', hex: '#F43F5E', rgb: [244, 63, 94] },
  { id: 'rainbow', label: 'present.rainbow', hex: null, rgb: null },
] as const;

export type LaserColorId = (typeof LASER_COLORS)[number]['id'];

export const TRAIL_LIFETIME_MS = 480;
export const TRAIL_MERGE_PX = 5;
const CORNER_RADIUS = 18;
const DOT_RADIUS = 16;
const STEP_PX = 3;
const MAX_STRAIGHT_STEPS = 64;

export function isLaserColor(id: unknown): id is LaserColorId {
  return LASER_COLORS.some((c) => c.id === id);
}

/** The laser's colour at arc length `a` of a trail `total` long, as a CSS colour. */
export function laserColor(id: string, a: number, total: number, now: number, alpha: number): string {
  if (id === 'rainbow') {
    let hue = ((a / Math.max(120, total)) * 300 - now * 0.14) % 360;
    if (hue < 0) hue += 360;
    return `hsla(${hue.toFixed(1)}, 95%, 60%, ${alpha.toFixed(3)})`;
  }
  const entry = LASER_COLORS.find((c) => c.id === id && c.rgb) ?? LASER_COLORS[0];
  const [r, g, b] = entry.rgb!;
  return `rgba(${r}, ${g}, ${b}, ${alpha.toFixed(3)})`;
}

/** A point of the smoothed trail with its time and its arc length from the start. */
export interface SmoothPoint { x: number; y: number; t: number; s: number }

/**
 * The trail with rounded corners: straight runs cut into short steps, each
 * corner replaced by a quadratic curve through it, every point carrying an
 * interpolated time and its arc length.
 */
export function smoothTrail(trail: readonly TrailPoint[]): SmoothPoint[] {
  if (trail.length === 0) return [];
  const out: SmoothPoint[] = [{ x: trail[0].x, y: trail[0].y, t: trail[0].t, s: 0 }];
  const push = (x: number, y: number, t: number) => {
    const last = out[out.length - 1];
    out.push({ x, y, t, s: last.s + Math.hypot(x - last.x, y - last.y) });
  };
  const straightTo = (x: number, y: number, t: number) => {
    const last = out[out.length - 1];
    const length = Math.hypot(x - last.x, y - last.y);
    const steps = Math.min(MAX_STRAIGHT_STEPS, Math.max(1, Math.ceil(length / STEP_PX)));
    for (let i = 1; i <= steps; i++) {
      const k = i / steps;
      push(last.x + (x - last.x) * k, last.y + (y - last.y) * k, last.t + (t - last.t) * k);
    }
  };
  for (let i = 1; i < trail.length - 1; i++) {
    const [a, p, b] = [trail[i - 1], trail[i], trail[i + 1]];
    const inLength = Math.hypot(p.x - a.x, p.y - a.y);
    const outLength = Math.hypot(b.x - p.x, b.y - p.y);
    if (inLength === 0 || outLength === 0) continue;
    const c = Math.min(inLength / 2, CORNER_RADIUS);
    const u = Math.min(outLength / 2, CORNER_RADIUS);
    const start = { x: p.x - ((p.x - a.x) * c) / inLength, y: p.y - ((p.y - a.y) * c) / inLength, t: p.t - ((p.t - a.t) * c) / inLength };
    const end = { x: p.x + ((b.x - p.x) * u) / outLength, y: p.y + ((b.y - p.y) * u) / outLength, t: p.t + ((b.t - p.t) * u) / outLength };
    straightTo(start.x, start.y, start.t);
    const steps = Math.max(2, Math.ceil((c + u) / STEP_PX));
    for (let k = 1; k <= steps; k++) {
      const q = k / steps;
      const w0 = (1 - q) * (1 - q);
      const w1 = 2 * (1 - q) * q;
      const w2 = q * q;
      push(w0 * start.x + w1 * p.x + w2 * end.x, w0 * start.y + w1 * p.y + w2 * end.y, w0 * start.t + w1 * p.t + w2 * end.t);
    }
  }
  if (trail.length > 1) {
    const last = trail[trail.length - 1];
    straightTo(last.x, last.y, last.t);
  }
  return out;
}

type Context = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

function drawLaser(ctx: Context, state: PointerState): void {
  const points = smoothTrail(state.trail);
  const total = points.length > 0 ? points[points.length - 1].s : 0;
  const segments: { a: SmoothPoint; b: SmoothPoint; f: number; w: number }[] = [];
  for (let i = 1; i < points.length; i++) {
    const f = Math.max(0, 1 - (state.now - points[i].t) / TRAIL_LIFETIME_MS);
    segments.push({ a: points[i - 1], b: points[i], f, w: f * f * (3 - 2 * f) });
  }
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  const pass = (alpha: (s: typeof segments[number]) => number, width: (s: typeof segments[number]) => number, skip: (s: typeof segments[number]) => boolean, white = false) => {
    for (const s of segments) {
      if (skip(s)) continue;
      ctx.strokeStyle = white ? `rgba(255, 255, 255, ${alpha(s).toFixed(3)})` : laserColor(state.color, s.b.s, total, state.now, alpha(s));
      ctx.lineWidth = width(s);
      ctx.beginPath();
      ctx.moveTo(s.a.x, s.a.y);
      ctx.lineTo(s.b.x, s.b.y);
      ctx.stroke();
    }
  };
  pass((s) => 0.2 * s.w, (s) => Math.max(1.5, 13 * s.w), (s) => s.w <= 0.01);
  pass((s) => 0.9 * s.w, (s) => Math.max(0.8, 6.4 * s.w), (s) => s.w <= 0.01);
  const h = (s: typeof segments[number]) => (s.f - 0.42) / 0.58;
  pass((s) => 0.85 * h(s), (s) => Math.max(0.6, 2.3 * h(s)), (s) => s.f <= 0.42, true);
  if (state.pointer) {
    const { x, y } = state.pointer;
    const gradient = ctx.createRadialGradient(x, y, 0.5, x, y, DOT_RADIUS);
    gradient.addColorStop(0, 'rgba(255, 255, 255, 0.98)');
    gradient.addColorStop(0.26, laserColor(state.color, total, total, state.now, 0.92));
    gradient.addColorStop(1, laserColor(state.color, total, total, state.now, 0));
    ctx.fillStyle = gradient;
    ctx.beginPath();
    ctx.arc(x, y, DOT_RADIUS, 0, Math.PI * 2);
    ctx.fill();
  }
}

function drawSpotlight(ctx: Context, width: number, height: number, state: PointerState): void {
  ctx.fillStyle = 'rgba(10, 12, 16, 0.58)';
  ctx.fillRect(0, 0, width, height);
  if (!state.pointer) return;
  const { x, y } = state.pointer;
  const r = state.radius;
  const hole = ctx.createRadialGradient(x, y, 0.62 * r, x, y, r);
  hole.addColorStop(0, 'rgba(0, 0, 0, 1)');
  hole.addColorStop(1, 'rgba(0, 0, 0, 0)');
  ctx.save();
  ctx.globalCompositeOperation = 'destination-out';
  ctx.fillStyle = hole;
  ctx.fillRect(x - r, y - r, 2 * r, 2 * r);
  ctx.restore();
}

/**
 * Draws a pointer state. The context is scaled so that one unit is one CSS
 * pixel of the presenter's overlay; `width` × `height` is that overlay's size.
 */
export function drawPointerState(ctx: Context, width: number, height: number, state: PointerState | null): void {
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
  ctx.restore();
  if (!state) return;
  ctx.save();
  if (state.mode === 'spotlight') drawSpotlight(ctx, width, height, state);
  else drawLaser(ctx, state);
  ctx.restore();
}
