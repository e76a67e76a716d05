export const RULER_SIZE = 20;
const TARGET_SPACING_PX = 70;

export interface RulerTick {
  /** Pixel position along the strip. */
  at: number;
  value: number;
  major: boolean;
}

/** Major step in scene units: the first of 1, 2, 5, 10 × 10^k reaching 70 px. */
export function majorStep(zoom: number): number {
  const n = TARGET_SPACING_PX / zoom;
  const r = 10 ** Math.floor(Math.log10(n));
  return [1, 2, 5, 10].map((m) => m * r).find((step) => step >= n) ?? 10 * r;
}

/**
 * Ticks of a strip `length` pixels long whose first pixel shows scene value
 * −origin/zoom, where origin is the view offset minus the strip's own offset.
 */
export function rulerTicks(zoom: number, origin: number, length: number): RulerTick[] {
  const major = majorStep(zoom);
  const tick = major / 5;
  const first = Math.ceil(-origin / zoom / tick);
  const last = Math.floor((length - origin) / zoom / tick);
  const ticks: RulerTick[] = [];
  for (let i = first; i <= last; i++) {
    const value = i * tick;
    ticks.push({ at: origin + value * zoom, value: Math.round(value * 100) / 100, major: i % 5 === 0 });
  }
  return ticks;
}
