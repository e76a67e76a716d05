import type { Canvas, FabricObject, TMat2D } from 'fabric';
import type { CanvasEngine } from '../engine/canvas-engine';
import { planExport, type ExportBounds, type ExportPlan, type ExportScope } from './export-set';
import { PngStream } from './png-encoder';
import { TEXTURE_SIZE } from '../engine/texture-tiles';
import { yieldToPage, type Yielder } from './page-turn';
import { svgWithErasers } from './svg-erasers';

export interface PngOptions {
  /** Pixels per drawing unit. */
  scale?: number;
  /** The longest side allowed, in pixels; the scale is lowered to fit. */
  maxEdge?: number;
  transparent?: boolean;
}

export const DEFAULT_PNG_OPTIONS: Required<PngOptions> = { scale: 2, maxEdge: 8192, transparent: false };

/** How long one slice of object rendering may hold the page before it yields. */
const SLICE_MS = 12;

const IDENTITY: TMat2D = [1, 0, 0, 1, 0, 0];

/**
 * Runs `render` with the export set alone visible, nothing selected and the
 * identity view, and always puts back what it changed: hidden objects, the
 * view and the selection. Nothing runs when the export set is empty.
 */
export function renderExport<T>(engine: CanvasEngine, scope: ExportScope,
  render: (bounds: ExportBounds, plan: ExportPlan) => T): T | undefined {
  const plan = planExport(engine, scope);
  if (!plan) return undefined;
  const canvas = engine.canvas;
  const selection = engine.selectedObjects();
  const view = canvas.viewportTransform;
  const inSet = new Set(plan.objects);
  const hidden: { object: FabricObject; visible: boolean; excluded: boolean }[] = [];
  try {
    canvas.discardActiveObject();
    for (const object of canvas.getObjects()) {
      if (inSet.has(object)) continue;
      hidden.push({ object, visible: object.visible, excluded: object.excludeFromExport });
      object.visible = false;
      object.excludeFromExport = true;
    }
    // Assigned, not set: setting would announce a view change the user never made.
    canvas.viewportTransform = [...IDENTITY];
    canvas.calcViewportBoundaries();
    return render(plan.bounds, plan);
  } finally {
    for (const { object, visible, excluded } of hidden) {
      object.visible = visible;
      object.excludeFromExport = excluded;
    }
    canvas.viewportTransform = view;
    canvas.calcViewportBoundaries();
    const alive = selection.filter((object) => object.canvas === canvas);
    if (alive.length > 0) engine.select(alive);
    canvas.requestRenderAll();
  }
}

/** The pixel scale for `bounds`: `scale`, lowered so the longer side stays within `maxEdge`. */
export function pixelScale(bounds: ExportBounds, scale: number, maxEdge: number): number {
  return Math.min(scale, maxEdge / Math.max(bounds.width, bounds.height));
}

/** The picture's size in whole pixels at `r` pixels per unit (fractions dropped). */
export function pixelSize(bounds: ExportBounds, r: number): { width: number; height: number } {
  return { width: Math.max(1, Math.floor(bounds.width * r)), height: Math.max(1, Math.floor(bounds.height * r)) };
}

/** How the work is split: the yield between slices, and pixels per band (tests make bands small). */
export interface ExportWork {
  yielder?: Yielder;
  bandPixels?: number;
}

/** Pixels per band: read back in a few milliseconds, and tall enough that few objects straddle two. */
const BAND_PIXELS = 1 << 21;
/**
 * Bands start on whole texture tiles: the paper painter lays its texture from
 * the bitmap's corner, so each band continues the one above.
 */
const BAND_ROW_STEP = TEXTURE_SIZE;
/** Scene units drawn beyond an object's box: line caps, shadows and brush grain may reach past it. */
const BOX_MARGIN = 16;

/**
 * A bitmap of the export set, or null when there is nothing to export. The
 * picture is drawn a band of rows at a time and each band a slice of objects
 * at a time, so a large drawing never holds the page for long.
 */
export async function renderExportPng(engine: CanvasEngine, scope: ExportScope, options: PngOptions = {},
  work: ExportWork = {}): Promise<HTMLCanvasElement | null> {
  let picture: HTMLCanvasElement | null = null;
  const size = await renderBands(engine, scope, options, work, {
    start(width, height) { picture = newBitmap(width, height); },
    band(band, top, rows) { picture!.getContext('2d')!.drawImage(band, 0, 0, band.width, rows, 0, top, band.width, rows); },
  });
  return size ? picture : null;
}

/**
 * The export as a PNG file, or null when there is nothing to export. Each
 * band goes to the encoder as soon as it is drawn, so the full-size picture
 * never exists and compression overlaps the drawing.
 */
export async function renderExportPngFile(engine: CanvasEngine, scope: ExportScope, options: PngOptions = {},
  work: ExportWork = {}): Promise<{ png: Blob; width: number; height: number } | null> {
  let stream: PngStream | null = null;
  try {
    const size = await renderBands(engine, scope, options, work, {
      start(width, height) { stream = new PngStream(width, height); },
      band: (band, _top, rows) => stream!.write(band.getContext('2d')!.getImageData(0, 0, band.width, rows)),
    });
    return size ? { png: await stream!.finish(), ...size } : null;
  } finally {
    (stream as PngStream | null)?.close();
  }
}

interface BandSink {
  start(width: number, height: number): void;
  /** The rows from `top`, in the band's first `rows` rows; valid until the promise settles. */
  band(band: HTMLCanvasElement, top: number, rows: number): void | Promise<void>;
}

async function renderBands(engine: CanvasEngine, scope: ExportScope, options: PngOptions, work: ExportWork,
  sink: BandSink): Promise<{ width: number; height: number } | null> {
  const { scale, maxEdge, transparent } = { ...DEFAULT_PNG_OPTIONS, ...options };
  const plan = planExport(engine, scope);
  if (!plan) return null;
  const { bounds } = plan;
  const r = pixelScale(bounds, scale, maxEdge);
  const { width, height } = pixelSize(bounds, r);
  sink.start(width, height);
  const steps = Math.max(1, Math.floor((work.bandPixels ?? BAND_PIXELS) / width / BAND_ROW_STEP));
  const rowsPerBand = Math.min(height, steps * BAND_ROW_STEP);
  const spans = plan.objects.map((object) => rowSpan(object, bounds.top, r));
  const slicer = new Slicer(work.yielder ?? yieldToPage);
  const layer = newBitmap(width, rowsPerBand);
  const paper = transparent ? null : newBitmap(width, rowsPerBand);
  try {
    for (let top = 0; top < height; top += rowsPerBand) {
      const rows = Math.min(rowsPerBand, height - top);
      const members = plan.objects.filter((_, i) => spans[i].top < top + rows && spans[i].bottom > top);
      const ctx = layer.getContext('2d')!;
      ctx.clearRect(0, 0, width, rowsPerBand);
      const transform: TMat2D = [r, 0, 0, r, -bounds.left * r, -bounds.top * r - top];
      await drawSliced(engine.canvas, members, ctx, transform, slicer);
      let band = layer;
      if (paper) {
        const under = paper.getContext('2d')!;
        engine.paintBackground(under, width, rows, bounds.left, bounds.top + top / r, r);
        under.drawImage(layer, 0, 0);
        band = paper;
      }
      await sink.band(band, top, rows);
      await slicer.breathe();
    }
  } finally {
    releaseBitmap(layer);
    if (paper) releaseBitmap(paper);
  }
  return { width, height };
}

/** The pixel rows an object may touch, with a margin. */
function rowSpan(object: FabricObject, top: number, r: number): { top: number; bottom: number } {
  const ys = object.getCoords().map((point) => point.y);
  return { top: (Math.min(...ys) - BOX_MARGIN - top) * r, bottom: (Math.max(...ys) + BOX_MARGIN - top) * r };
}

/** Work in slices of at most SLICE_MS, with the page given a turn in between. */
class Slicer {
  private started = performance.now();
  constructor(private readonly yielder: Yielder) {}

  get due(): boolean { return performance.now() - this.started >= SLICE_MS; }

  /** Gives the page a turn if this slice has run its time. */
  async breathe(): Promise<void> {
    if (!this.due) return;
    await this.yielder();
    this.started = performance.now();
  }
}

async function drawSliced(canvas: Canvas, objects: FabricObject[], ctx: CanvasRenderingContext2D,
  transform: TMat2D, slicer: Slicer): Promise<void> {
  ctx.imageSmoothingEnabled = canvas.imageSmoothingEnabled;
  let next = 0;
  while (next < objects.length) {
    withRenderTransform(canvas, transform, () => {
      ctx.save();
      ctx.setTransform(...transform);
      try {
        do {
          const object = objects[next];
          next += 1;
          // Removed while the export ran: it is no longer part of the drawing.
          if (object.canvas === canvas || object.group) object.render(ctx);
        } while (next < objects.length && !slicer.due);
      } finally {
        ctx.restore();
      }
    });
    if (next < objects.length) await slicer.breathe();
  }
}

/**
 * Object caches size themselves from the canvas's zoom and pixel ratio, and
 * off-screen objects are skipped; for the length of `work` the canvas looks
 * like one showing the export at its own scale.
 */
function withRenderTransform(canvas: Canvas, transform: TMat2D, work: () => void): void {
  const view = canvas.viewportTransform;
  const retina = canvas.enableRetinaScaling;
  const skip = canvas.skipOffscreen;
  canvas.viewportTransform = transform;
  canvas.enableRetinaScaling = false;
  canvas.skipOffscreen = false;
  try {
    work();
  } finally {
    canvas.viewportTransform = view;
    canvas.enableRetinaScaling = retina;
    canvas.skipOffscreen = skip;
  }
}

/**
 * SVG text of the export set: the bounds as its `viewBox`, its size the
 * bounds' rounded up to whole units; no paper. Eraser strokes become masks
 * over what lies beneath them.
 */
export function renderExportSvg(engine: CanvasEngine, scope: ExportScope): string | null {
  return renderExport(engine, scope, (bounds, plan) => svgWithErasers(engine.canvas, plan.objects, bounds, () =>
    engine.canvas.toSVG({
      viewBox: { x: bounds.left, y: bounds.top, width: bounds.width, height: bounds.height },
      width: String(Math.ceil(bounds.width)),
      height: String(Math.ceil(bounds.height)),
    }))) ?? null;
}

export function newBitmap(width: number, height: number): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

/** Gives a bitmap's memory back at once instead of at the next collection. */
export function releaseBitmap(canvas: HTMLCanvasElement): void {
  canvas.width = 1;
  canvas.height = 1;
}
