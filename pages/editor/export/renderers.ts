import type { Canvas, FabricObject, TMat2D } from 'fabric';
import type { CanvasEngine } from '../engine/canvas-engine';
import { planExport, type ExportBounds, type ExportPlan, type ExportScope } from './export-set';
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

/** Hands the page back to input and painting between slices of work. */
export type Yielder = () => Promise<void>;
export const yieldToPage: Yielder = () => new Promise((resolve) => setTimeout(resolve, 0));

/**
 * A bitmap of the export set, or null when there is nothing to export. The
 * objects are drawn a slice at a time so a large drawing never holds the page
 * for long; the live canvas is switched to the export transform only inside
 * each slice and is back before the page runs anything else.
 */
export async function renderExportPng(engine: CanvasEngine, scope: ExportScope, options: PngOptions = {},
  yielder: Yielder = yieldToPage): Promise<HTMLCanvasElement | null> {
  const { scale, maxEdge, transparent } = { ...DEFAULT_PNG_OPTIONS, ...options };
  const plan = planExport(engine, scope);
  if (!plan) return null;
  const { bounds } = plan;
  const r = pixelScale(bounds, scale, maxEdge);
  const width = Math.max(1, Math.floor(bounds.width * r));
  const height = Math.max(1, Math.floor(bounds.height * r));
  const layer = newBitmap(width, height);
  const transform: TMat2D = [r, 0, 0, r, -bounds.left * r, -bounds.top * r];
  await drawSliced(engine.canvas, plan.objects, layer.getContext('2d')!, transform, yielder);
  if (transparent) return layer;
  const picture = newBitmap(width, height);
  const ctx = picture.getContext('2d')!;
  engine.paintBackground(ctx, width, height, bounds.left, bounds.top, r);
  ctx.drawImage(layer, 0, 0);
  releaseBitmap(layer);
  return picture;
}

async function drawSliced(canvas: Canvas, objects: FabricObject[], ctx: CanvasRenderingContext2D,
  transform: TMat2D, yielder: Yielder): Promise<void> {
  ctx.imageSmoothingEnabled = canvas.imageSmoothingEnabled;
  let next = 0;
  while (next < objects.length) {
    const started = performance.now();
    withRenderTransform(canvas, transform, () => {
      ctx.save();
      ctx.setTransform(...transform);
      try {
        do {
          const object = objects[next];
          next += 1;
          // Removed while the export ran: it is no longer part of the drawing.
          if (object.canvas === canvas || object.group) object.render(ctx);
        } while (next < objects.length && performance.now() - started < SLICE_MS);
      } finally {
        ctx.restore();
      }
    });
    if (next < objects.length) await yielder();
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
