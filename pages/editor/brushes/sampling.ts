import type { StrokeKind, StrokeSample } from './types';

// How each stroke kind thins pointer samples, and which extra channels it
// records. Screen-pixel distances are divided by the zoom to get scene units.
export interface SamplingRule {
  /** Minimum distance between kept samples, in screen pixels. */
  minScreenDistance: number;
  recordsPressure: boolean;
  recordsTime: boolean;
}

const RULES: Record<StrokeKind, SamplingRule> = {
  normal: { minScreenDistance: 0.38, recordsPressure: false, recordsTime: false },
  eraser: { minScreenDistance: 0.55, recordsPressure: false, recordsTime: false },
  fountain: { minScreenDistance: 0.4, recordsPressure: true, recordsTime: true },
  marker: { minScreenDistance: 0.25, recordsPressure: false, recordsTime: false },
  pencil: { minScreenDistance: 0.25, recordsPressure: true, recordsTime: false },
  watercolor: { minScreenDistance: 0.25, recordsPressure: true, recordsTime: false },
};

// While a natural-media stroke has no working preview it is drawn as a plain
// translucent line, which thins at its own distance.
const FALLBACK_LINE_DISTANCE: Partial<Record<StrokeKind, number>> = { pencil: 0.2, watercolor: 0.45 };

export function samplingRule(kind: StrokeKind, previewFallback = false): SamplingRule {
  const rule = RULES[kind];
  const fallback = previewFallback ? FALLBACK_LINE_DISTANCE[kind] : undefined;
  return fallback === undefined ? rule : { ...rule, minScreenDistance: fallback };
}

/**
 * Pressure is trusted only from pens that report a finite value above 0;
 * mice and touch report made-up values (0.5 while pressed).
 */
export function pointerPressure(pointerType: string | undefined, pressure: number | undefined): number | undefined {
  if (pointerType !== 'pen' || pressure === undefined || !Number.isFinite(pressure) || pressure <= 0) return undefined;
  return Math.min(1, Math.max(0.01, pressure));
}

export interface SampleInput {
  x: number;
  y: number;
  pressure?: number;
  time?: number;
}

/** Accumulates the kept samples of one stroke. */
export class StrokeSampler {
  readonly samples: StrokeSample[] = [];
  private minDistance: number;

  constructor(
    private rule: SamplingRule,
    zoom: number,
  ) {
    this.minDistance = rule.minScreenDistance / zoom;
  }

  /** Switches to another rule mid-stroke (the preview failed over to a line). */
  setRule(rule: SamplingRule, zoom: number): void {
    this.rule = rule;
    this.minDistance = rule.minScreenDistance / zoom;
  }

  /** Returns true when the input became a new sample. */
  add(input: SampleInput): boolean {
    const last = this.samples[this.samples.length - 1];
    if (last && Math.hypot(input.x - last.x, input.y - last.y) < this.minDistance) {
      // Too close to add, but a pen pressing harder in place should still show.
      if (this.rule.recordsPressure && input.pressure !== undefined) last.pressure = input.pressure;
      return false;
    }
    const sample: StrokeSample = { x: input.x, y: input.y };
    if (this.rule.recordsPressure && input.pressure !== undefined) sample.pressure = input.pressure;
    if (this.rule.recordsTime && input.time !== undefined) sample.time = input.time;
    this.samples.push(sample);
    return true;
  }
}

let strokeCounter = 0;

/** Page-wide stroke numbers, starting at 1. */
export function nextStrokeNumber(): number {
  strokeCounter += 1;
  return strokeCounter;
}

/** Seeds of natural-media strokes: an integer in 1..2,147,483,646. */
export function randomStrokeSeed(random: () => number = Math.random): number {
  return 1 + Math.floor(random() * 2147483646);
}
