import * as brush from 'p5.brush/standalone';
import type { Rect } from './marker-raster';
import type { StrokeSample } from './types';
import { drawWetBrushTip } from './wet-brush-tip';

// Pencil and wash strokes rendered by p5.brush's standalone WebGL2 build:
// black on white, deterministic for a seed, then turned into colour by
// luminance. p5.brush keeps one global target, so one engine draws at a time.

export type NaturalMediaKind = 'pencil' | 'watercolor';
export type NaturalMediaPreset = 'driftpad-soft-pencil' | 'driftpad-wet-brush';

export const PRESET_OF: Record<NaturalMediaKind, NaturalMediaPreset> = {
  pencil: 'driftpad-soft-pencil',
  watercolor: 'driftpad-wet-brush',
};

let presetsAdded = false;
let loadedSurface: HTMLCanvasElement | OffscreenCanvas | null = null;

function addPresets(): void {
  if (presetsAdded) return;
  brush.add('driftpad-soft-pencil', {
    type: 'default',
    weight: 0.38,
    scatter: 0.22,
    sharpness: 0.45,
    grain: 14,
    opacity: 220,
    spacing: 0.09,
    pressure: { type: 'gaussian', curve: [0.18, 0.22], min_max: [1.12, 0.85] },
    rotate: 'natural',
    noise: 0.1,
  });
  brush.add('driftpad-wet-brush', {
    type: 'custom',
    weight: 4,
    scatter: 0.16,
    opacity: 16,
    spacing: 1.35,
    pressure: [0.82, 1.1, 0.76],
    rotate: 'random',
    markerTip: false,
    noise: 0.22,
    tip: (surface) => drawWetBrushTip(surface.drawingContext),
  });
  presetsAdded = true;
}

/** Margin around the samples' box, in the samples' pixels; w already zoomed. */
export function naturalMediaMargin(kind: NaturalMediaKind, width: number): number {
  return kind === 'watercolor' ? Math.max(24, 6 * width) : Math.max(16, 3.5 * width);
}

/**
 * Black-on-white luminance to ink alpha in the stroke colour, in place.
 */
export function colorizeLuminance(pixels: Uint8ClampedArray, rgb: readonly [number, number, number]): void {
  for (let i = 0; i < pixels.length; i += 4) {
    const luminance = 0.2126 * pixels[i] + 0.7152 * pixels[i + 1] + 0.0722 * pixels[i + 2];
    pixels[i] = rgb[0];
    pixels[i + 1] = rgb[1];
    pixels[i + 2] = rgb[2];
    pixels[i + 3] = Math.round(Math.min(255, Math.max(0, 255 - luminance)));
  }
}

export function webgl2Available(): boolean {
  try {
    return createSurface(1, 1).getContext('webgl2') !== null;
  } catch {
    return false;
  }
}

// A page canvas where there is a document: WebKitGTK gives WebGL2 to page canvases
// but not to OffscreenCanvas.
function createSurface(width: number, height: number): HTMLCanvasElement | OffscreenCanvas {
  if (typeof document === 'undefined') return new OffscreenCanvas(width, height);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

export interface RenderedRegion {
  rect: Rect;
  pixels: ImageData;
}

export class NaturalMediaEngine {
  private readonly gl: HTMLCanvasElement | OffscreenCanvas;
  private readonly reader: OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D;

  /** Throws "WebGL2 is not available." without WebGL2. */
  constructor(
    readonly width: number,
    readonly height: number,
  ) {
    this.gl = createSurface(Math.max(1, Math.round(width)), Math.max(1, Math.round(height)));
    const context = this.gl.getContext('webgl2', { premultipliedAlpha: true, preserveDrawingBuffer: true });
    if (!context) throw new Error('WebGL2 is not available.');
    const reader = createSurface(1, 1).getContext('2d', { willReadFrequently: true });
    if (!reader) throw new Error('WebGL2 is not available.');
    this.reader = reader as OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D;
  }

  /**
   * Renders the whole sample list (surface pixels) with a preset and returns
   * the black-on-white pixels of `region` (clipped to the surface).
   */
  render(points: readonly StrokeSample[], kind: NaturalMediaKind, seed: number, weight: number, region: Rect): RenderedRegion {
    if (points.length < 2) throw new Error('Natural-media strokes need two samples.');
    if (loadedSurface !== this.gl) {
      brush.load(this.gl);
      loadedSurface = this.gl;
    }
    addPresets();
    brush.noField();
    brush.seed(seed);
    brush.noiseSeed(seed);
    brush.clear('#ffffff');
    brush.set(PRESET_OF[kind], '#000000', weight);
    brush.beginShape(0);
    // The engine's origin is the surface centre.
    const cx = this.gl.width / 2;
    const cy = this.gl.height / 2;
    for (const p of points) brush.vertex(p.x - cx, p.y - cy, p.pressure ?? 1);
    brush.endShape(false);
    brush.render();
    const x = Math.max(0, Math.floor(region.x));
    const y = Math.max(0, Math.floor(region.y));
    const w = Math.max(1, Math.min(this.gl.width, Math.ceil(region.x + region.width)) - x);
    const h = Math.max(1, Math.min(this.gl.height, Math.ceil(region.y + region.height)) - y);
    const canvas = this.reader.canvas;
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    this.reader.clearRect(0, 0, w, h);
    this.reader.drawImage(this.gl, x, y, w, h, 0, 0, w, h);
    return { rect: { x, y, width: w, height: h }, pixels: this.reader.getImageData(0, 0, w, h) };
  }

  release(): void {
    const gl = this.gl.getContext('webgl2') as WebGL2RenderingContext | null;
    gl?.getExtension('WEBGL_lose_context')?.loseContext();
  }
}
