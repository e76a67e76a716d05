// Shared records of the brush modules. Points are in scene units unless a
// name says otherwise.

export type BrushKind = 'normal' | 'marker' | 'pencil' | 'watercolor' | 'fountain';
/** What a freehand stroke is drawn with: a pen brush, or the eraser. */
export type StrokeKind = BrushKind | 'eraser';

export const BRUSH_KINDS: readonly BrushKind[] = ['normal', 'marker', 'pencil', 'watercolor', 'fountain'];

export interface Point {
  x: number;
  y: number;
}

export interface StrokeSample extends Point {
  /** 0.01..1, pen input only. */
  pressure?: number;
  /** Milliseconds, fountain only. */
  time?: number;
}

/** A view transform [a, b, c, d, e, f] mapping scene to canvas pixels. */
export type ViewTransform = readonly [number, number, number, number, number, number];

/** The live stroke record offered to the presentation. */
export interface LiveStroke {
  id: number;
  kind: StrokeKind;
  color: string;
  width: number;
  points: StrokeSample[];
  seed?: number;
}

/** A path command as the canvas object library stores it: letter, then numbers. */
export type PathCommand = [string, ...number[]];
