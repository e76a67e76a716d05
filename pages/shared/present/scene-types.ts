// The live scene stream between the presenter's editor and its receivers.

import type { LiveStroke, StrokeSample } from '../../editor/brushes/types';

export type { LiveStroke, StrokeSample };

/** The presenter's visible viewport: canvas point p is drawn at p·zoom + (x, y). */
export interface SceneView {
  zoom: number;
  x: number;
  y: number;
  /** The editor canvas's size in CSS pixels. */
  width: number;
  height: number;
  background: string;
  appearance: 'light' | 'dark';
}

export interface StrokeTail {
  id: number;
  from: number;
  points: StrokeSample[];
}

export type OverlayMode = 'off' | 'laser' | 'spotlight';

export interface TrailPoint {
  x: number;
  y: number;
  /** Milliseconds on the presenter's clock. */
  t: number;
}

/** The presenter overlay's last drawn state; null when the overlay is off. */
export interface PointerState {
  mode: Exclude<OverlayMode, 'off'>;
  color: string;
  pointer: { x: number; y: number } | null;
  radius: number;
  trail: TrailPoint[];
  now: number;
}

export type ObjectRecord = Record<string, unknown>;

/** Properties that travel as light entries, with the type each must have. */
export const LIGHT_PROPERTIES: Readonly<Record<string, 'number' | 'boolean' | 'paint'>> = {
  left: 'number', top: 'number', scaleX: 'number', scaleY: 'number', skewX: 'number', skewY: 'number',
  angle: 'number', opacity: 'number', flipX: 'boolean', flipY: 'boolean', fill: 'paint', stroke: 'paint',
};

export function isLightValue(key: string, value: unknown): boolean {
  switch (LIGHT_PROPERTIES[key]) {
    case 'number': return typeof value === 'number';
    case 'boolean': return typeof value === 'boolean';
    case 'paint': return typeof value === 'string' || value === null;
    default: return false;
  }
}

/** One message; an absent member did not change. */
export interface SceneUpdate {
  revision: number;
  reset: boolean;
  view?: SceneView;
  order?: string[];
  objects?: Record<string, ObjectRecord>;
  light?: Record<string, ObjectRecord>;
  extras?: ObjectRecord;
  stroke?: LiveStroke | null;
  strokeTail?: StrokeTail;
  pointer?: PointerState | null;
}

/** Whether a message changes the objects on the scene layer. */
export function isSceneChanging(m: SceneUpdate): boolean {
  return m.reset === true || m.objects !== undefined || m.order !== undefined || m.light !== undefined || m.extras !== undefined;
}
