import { Circle, FabricImage, Path, type FabricObject } from 'fabric';
import { hexToRgb, withAlpha } from './color';
import { fillFountainShape, fountainShape } from './fountain';
import { MarkerRaster, markerPixelRatio, type Rect } from './marker-raster';
import { NaturalMediaEngine, NaturalMediaLayer, naturalMediaMargin, type NaturalMediaKind } from './natural-media';
import { StrokeSampler, nextStrokeNumber, pointerPressure, randomStrokeSeed, samplingRule } from './sampling';
import { createSurface, type Surface, type Surface2D } from './surface';
import { encodePng } from '../export/png-encoder';
import { blobToDataUrl } from '../images/data-url';
import type { LiveStroke, Point, StrokeKind, StrokeSample, ViewTransform } from './types';
import { extentOf, smoothStrokePath, traceMidpointCurve } from './vector-path';

export interface BrushStyle {
  kind: StrokeKind;
  /** Six-digit hex. */
  color: string;
  /** The user's width (the eraser doubles it itself). */
  width: number;
}

/** What the stroke needs to know about the canvas it is drawn on. */
export interface BrushViewport {
  /** Scene → canvas CSS pixels. */
  transform: ViewTransform;
  canvasWidth: number;
  canvasHeight: number;
  devicePixelRatio: number;
}

/** A pointer position in scene units, with what the pointer event reported. */
export interface StrokeInput {
  x: number;
  y: number;
  pointerType?: string;
  pressure?: number;
  /** Event time stamp in milliseconds. */
  timeStamp?: number;
}

export interface StrokeOptions {
  /** Creates the natural-media engine; tests inject failures here. */
  createNaturalMedia?: (width: number, height: number) => NaturalMediaEngine;
  random?: () => number;
  warn?: (message: string) => void;
}

export const ERASER_COLOR = '#171717';

const NATURAL_FALLBACK_LINE = {
  pencil: { alpha: 0.8, widthFactor: 0.8 },
  watercolor: { alpha: 0.22, widthFactor: 1.8 },
} as const;

let rasterEncoding: Promise<void> = Promise.resolve();

/** Settles once every raster stroke finished so far has its PNG from the worker (or the page). */
export function rasterStrokesEncoded(): Promise<void> {
  return rasterEncoding;
}

/**
 * A region of a surface as its own canvas, kept as the finished image's
 * element: the stroke shows at once, without encoding a PNG and decoding it
 * again. The canvas is never drawn on again, so its PNG (the record's `src`)
 * is encoded once and kept: at once in a worker (the page's own encoder held
 * the page 60-70 ms for a long marker stroke in WebKit, which has no idle
 * callbacks), or by the page at the first write if that comes sooner.
 */
function frozenRegion(source: Surface, rect: Rect): HTMLCanvasElement {
  const canvas = document.createElement('canvas');
  canvas.width = rect.width;
  canvas.height = rect.height;
  canvas.getContext('2d')!.drawImage(source, rect.x, rect.y, rect.width, rect.height, 0, 0, rect.width, rect.height);
  const encode = canvas.toDataURL.bind(canvas);
  let png: string | null = null;
  canvas.toDataURL = (type?: string, quality?: number) => {
    if (type !== undefined && type !== 'image/png') return encode(type, quality);
    png ??= encode('image/png');
    return png;
  };
  if (typeof Worker === 'function') {
    // One region at a time: a template or a paste can finish many strokes at once.
    rasterEncoding = rasterEncoding.then(async () => {
      if (png !== null) return;
      const url = await blobToDataUrl(await encodePng(canvas));
      // A write meanwhile encoded it on the page: that text stays the record's.
      png ??= url;
    }).catch(() => {});
  } else if (typeof requestIdleCallback === 'function') {
    requestIdleCallback(() => canvas.toDataURL(), { timeout: 2000 });
  }
  return canvas;
}

const zoomOf = (t: ViewTransform): number => Math.hypot(t[0], t[1]);
const toCanvas = (t: ViewTransform, p: Point): Point => ({ x: t[0] * p.x + t[2] * p.y + t[4], y: t[1] * p.x + t[3] * p.y + t[5] });
function toScene(t: ViewTransform, p: Point): Point {
  const det = t[0] * t[3] - t[1] * t[2];
  const x = p.x - t[4];
  const y = p.y - t[5];
  return { x: (t[3] * x - t[2] * y) / det, y: (t[0] * y - t[1] * x) / det };
}

function surfacePixelRatio(viewport: BrushViewport): number {
  return markerPixelRatio(viewport.devicePixelRatio, viewport.canvasWidth, viewport.canvasHeight);
}

function strokeProps(kind: StrokeKind, color: string, width: number): Record<string, unknown> {
  return { driftpadKind: 'stroke', driftpadBrushKind: kind, driftpadColor: color, driftpadBaseWidth: width };
}

/** A plain vector path through the points; null for a click. */
function vectorPath(points: readonly Point[], width: number, options: Record<string, unknown>): Path | null {
  const data = smoothStrokePath(points, width);
  if (!data) return null;
  return new Path(data as never, {
    fill: null as never,
    strokeWidth: width,
    strokeLineCap: 'round',
    strokeLineJoin: 'round',
    originX: 'center',
    originY: 'center',
    ...options,
  });
}

/**
 * One freehand stroke from pointer down to pointer up. See index.ts.
 */
export class BrushStroke {
  readonly id: number;
  readonly style: BrushStyle;
  readonly seed: number | undefined;
  private readonly viewport: BrushViewport;
  private readonly sampler: StrokeSampler;
  private readonly options: StrokeOptions;
  private readonly zoom: number;
  private readonly pr: number;
  private marker: { raster: MarkerRaster; canvas: Surface; ctx: Surface2D } | null = null;
  private markerFailed = false;
  private natural: NaturalMediaLayer | null = null;
  /** The samples in surface pixels, for the natural-media layer. */
  private readonly surfacePoints: StrokeSample[] = [];
  private naturalPreviewFailed = false;
  private finished = false;

  constructor(style: BrushStyle, viewport: BrushViewport, options: StrokeOptions = {}) {
    this.id = nextStrokeNumber();
    this.style = { ...style };
    this.viewport = viewport;
    this.options = options;
    this.zoom = zoomOf(viewport.transform);
    this.pr = surfacePixelRatio(viewport);
    this.sampler = new StrokeSampler(samplingRule(style.kind), this.zoom);
    this.seed = style.kind === 'pencil' || style.kind === 'watercolor' ? randomStrokeSeed(options.random) : undefined;
  }

  get kind(): StrokeKind {
    return this.style.kind;
  }

  get samples(): readonly StrokeSample[] {
    return this.sampler.samples;
  }

  /** The first point, at pointer down. */
  begin(input: StrokeInput): void {
    if (this.style.kind === 'marker') this.openMarker();
    this.add(input);
  }

  /** Adds pointer positions; returns true when any became a sample. */
  add(...inputs: StrokeInput[]): boolean {
    let added = false;
    for (const input of inputs) {
      const sample = {
        x: input.x,
        y: input.y,
        pressure: pointerPressure(input.pointerType, input.pressure),
        time: input.timeStamp,
      };
      if (this.sampler.add(sample)) {
        added = true;
        if (this.marker) this.stampMarker(this.sampler.samples[this.sampler.samples.length - 1]);
      }
    }
    return added;
  }

  /** The live stroke record for the presentation. */
  audienceStroke(): LiveStroke {
    const record: LiveStroke = {
      id: this.id,
      kind: this.style.kind,
      color: this.style.color,
      width: this.style.kind === 'eraser' ? 2 * this.style.width : this.style.width,
      points: this.sampler.samples.map((s) => ({ ...s })),
    };
    if (this.seed !== undefined) record.seed = this.seed;
    return record;
  }

  /**
   * Draws the stroke in progress. `ctx` draws in canvas CSS pixels (retina
   * scaling already applied, no view transform): the top layer for every
   * brush, the main canvas after the scene for the eraser. Call at most once
   * per display frame.
   */
  drawPreview(ctx: CanvasRenderingContext2D): void {
    const samples = this.sampler.samples;
    if (samples.length === 0) return;
    const kind = this.style.kind;
    if (kind === 'marker' && this.marker) return this.drawMarkerPreview(ctx);
    if ((kind === 'pencil' || kind === 'watercolor') && !this.naturalPreviewFailed) {
      if (this.drawNaturalPreview(ctx, kind)) return;
    }
    ctx.save();
    const t = this.viewport.transform;
    ctx.transform(t[0], t[1], t[2], t[3], t[4], t[5]);
    if (kind === 'fountain') {
      const shape = fountainShape(samples, this.style.width);
      if (shape) fillFountainShape(ctx, shape, this.style.color);
    } else {
      this.strokeVectorPreview(ctx);
    }
    ctx.restore();
  }

  /** Ends the stroke; the result is what to add to the canvas (empty for a click). */
  async finish(): Promise<FabricObject[]> {
    if (this.finished) throw new Error('The stroke is already finished.');
    this.finished = true;
    try {
      const object = await this.buildResult();
      return object ? [object] : [];
    } finally {
      this.release();
    }
  }

  /** Drops the stroke without a result (Escape, a second touch). */
  cancel(): void {
    this.finished = true;
    this.release();
  }

  private release(): void {
    this.marker = null;
    this.natural?.release();
    this.natural = null;
  }

  private strokeVectorPreview(ctx: CanvasRenderingContext2D): void {
    const { kind, color, width } = this.style;
    let strokeColor = color;
    let lineWidth = width;
    if (kind === 'eraser') {
      ctx.globalCompositeOperation = 'destination-out';
      strokeColor = ERASER_COLOR;
      lineWidth = 2 * width;
    } else if (kind === 'marker') {
      strokeColor = withAlpha(color, 0.32);
      lineWidth = 3.2 * width;
    } else if (kind === 'pencil' || kind === 'watercolor') {
      const line = NATURAL_FALLBACK_LINE[kind];
      strokeColor = withAlpha(color, line.alpha);
      lineWidth = width * line.widthFactor;
    }
    ctx.strokeStyle = strokeColor;
    ctx.lineWidth = lineWidth;
    ctx.lineCap = kind === 'marker' ? 'square' : 'round';
    ctx.lineJoin = 'round';
    ctx.beginPath();
    traceMidpointCurve(ctx, this.sampler.samples);
    ctx.stroke();
  }

  // --- marker -------------------------------------------------------------

  private openMarker(): void {
    try {
      const width = Math.max(2, Math.round(this.viewport.canvasWidth * this.pr));
      const height = Math.max(2, Math.round(this.viewport.canvasHeight * this.pr));
      const tip = 3.2 * this.style.width * this.zoom * this.pr;
      const surface = createSurface(width, height);
      this.marker = { raster: new MarkerRaster(width, height, tip, this.pr), ...surface };
    } catch {
      this.marker = null;
    }
  }

  private toSurface(p: Point): Point {
    const c = toCanvas(this.viewport.transform, p);
    return { x: c.x * this.pr, y: c.y * this.pr };
  }

  private stampMarker(sample: StrokeSample): void {
    try {
      this.marker!.raster.add(this.toSurface(sample));
    } catch {
      this.markerFailed = true;
    }
  }

  private flushMarker(): void {
    const marker = this.marker!;
    const changed = marker.raster.takeChanged();
    if (!changed) return;
    const pixels = marker.raster.readPixels(changed, hexToRgb(this.style.color));
    marker.ctx.putImageData(new ImageData(pixels, changed.width, changed.height), changed.x, changed.y);
  }

  private drawMarkerPreview(ctx: CanvasRenderingContext2D): void {
    this.flushMarker();
    const dirty = this.marker!.raster.dirty;
    if (!dirty) return;
    drawSurfaceRegion(ctx, this.marker!.canvas, dirty, this.pr);
  }

  private async markerResult(): Promise<FabricObject | null> {
    try {
      if (!this.marker) throw new Error('Marker preview is unavailable.');
      if (this.markerFailed) throw new Error('Marker rasterising failed.');
      this.marker.raster.end();
      this.flushMarker();
      const dirty = this.marker.raster.dirty;
      if (!dirty) return null;
      return await this.rasterImage(this.marker.canvas, dirty, this.pr * this.zoom, 'marker', (p) =>
        toScene(this.viewport.transform, { x: p.x / this.pr, y: p.y / this.pr }),
      );
    } catch {
      (this.options.warn ?? console.warn)('[Driftpad] marker rendering unavailable; using the vector brush fallback.');
      return vectorPath(this.sampler.samples, 3.2 * this.style.width, {
        stroke: withAlpha(this.style.color, 0.32),
        strokeLineCap: 'square',
        driftpadKind: 'stroke',
        driftpadColor: this.style.color,
        driftpadBaseWidth: this.style.width,
      });
    }
  }

  // --- natural media ------------------------------------------------------

  private createEngine(width: number, height: number): NaturalMediaEngine {
    return (this.options.createNaturalMedia ?? ((w, h) => new NaturalMediaEngine(w, h)))(width, height);
  }

  /** The samples in surface pixels, converting only new ones (the last may have changed its pressure). */
  private naturalPoints(): StrokeSample[] {
    const samples = this.sampler.samples;
    const points = this.surfacePoints;
    const from = Math.max(0, points.length - 1);
    points.length = from;
    for (let i = from; i < samples.length; i++) {
      const s = samples[i];
      const p: StrokeSample = { ...s, ...this.toSurface(s) };
      points.push(p);
    }
    return points;
  }

  /** Draws the stroke's natural-media layer, stamping only new samples; false when the preview failed. */
  private drawNaturalPreview(ctx: CanvasRenderingContext2D, kind: NaturalMediaKind): boolean {
    try {
      if (!this.natural) {
        const width = Math.max(2, Math.round(this.viewport.canvasWidth * this.pr));
        const height = Math.max(2, Math.round(this.viewport.canvasHeight * this.pr));
        const engine = this.createEngine(width, height);
        const w = this.style.width * this.zoom;
        this.natural = new NaturalMediaLayer(
          engine, kind, this.seed!, Math.max(0.75, w * this.pr), naturalMediaMargin(kind, w) * this.pr, hexToRgb(this.style.color),
        );
      }
      this.natural.update(this.naturalPoints());
      const region = this.natural.region;
      if (region) drawSurfaceRegion(ctx, this.natural.output, region, this.pr);
      return true;
    } catch {
      (this.options.warn ?? console.warn)(`[Driftpad] ${kind} live preview unavailable.`);
      this.natural?.release();
      this.natural = null;
      this.naturalPreviewFailed = true;
      this.sampler.setRule(samplingRule(kind, true), this.zoom);
      return false;
    }
  }

  private async naturalResult(kind: NaturalMediaKind): Promise<FabricObject | null> {
    const samples = this.sampler.samples;
    if (samples.length === 0) return null;
    try {
      const layer = this.natural;
      if (layer) {
        layer.finish(this.naturalPoints(), Math.max(0.15, 0.05 * this.style.width) * this.pr);
        const region = layer.region;
        if (region) {
          return await this.rasterImage(layer.output, region, this.pr * this.zoom, kind, (p) =>
            toScene(this.viewport.transform, { x: p.x / this.pr, y: p.y / this.pr }),
          );
        }
      }
      return await this.offscreenNatural(kind);
    } catch {
      (this.options.warn ?? console.warn)(`[Driftpad] ${kind} rendering unavailable; using the vector brush fallback.`);
      return vectorPath(samples, this.style.width, {
        stroke: this.style.color,
        driftpadKind: 'stroke',
        driftpadColor: this.style.color,
        driftpadBaseWidth: this.style.width,
      });
    }
  }

  /** Renders the finished stroke in scene units when there is no preview surface. */
  private async offscreenNatural(kind: NaturalMediaKind): Promise<FabricObject> {
    const w = this.style.width;
    const samples = withSecondSample(this.sampler.samples, Math.max(0.15, 0.05 * w));
    const box = boundsOf(samples, naturalMediaMargin(kind, w));
    const larger = Math.max(box.width, box.height);
    if (larger > 8192) throw new Error('Natural-media stroke exceeds the supported raster size.');
    const m = Math.min(Math.min(2, Math.max(1, this.viewport.devicePixelRatio)), 4096 / larger);
    if (m < 0.5) throw new Error('Natural-media stroke exceeds the available WebGL texture size.');
    const width = Math.max(2, Math.ceil(box.width * m));
    const height = Math.max(2, Math.ceil(box.height * m));
    const engine = this.createEngine(width, height);
    try {
      const points = samples.map((s) => ({ ...s, x: (s.x - box.x) * m, y: (s.y - box.y) * m }));
      const rendered = engine.render(points, kind, this.seed!, Math.max(0.75, w * m), { x: 0, y: 0, width, height }, hexToRgb(this.style.color));
      const { canvas, ctx } = createSurface(width, height);
      ctx.putImageData(rendered.pixels, 0, 0);
      return await this.rasterImage(canvas, rendered.rect, m, kind, (p) => ({ x: box.x + p.x / m, y: box.y + p.y / m }));
    } finally {
      engine.release();
    }
  }

  // --- results ------------------------------------------------------------

  private async rasterImage(
    source: Surface,
    rect: Rect,
    pixelsPerSceneUnit: number,
    kind: 'marker' | NaturalMediaKind,
    toScenePoint: (surfacePoint: Point) => Point,
  ): Promise<FabricObject> {
    const image = new FabricImage(frozenRegion(source, rect));
    const origin = toScenePoint({ x: rect.x, y: rect.y });
    image.set({
      originX: 'left',
      originY: 'top',
      left: origin.x,
      top: origin.y,
      scaleX: 1 / pixelsPerSceneUnit,
      scaleY: 1 / pixelsPerSceneUnit,
      objectCaching: false,
      ...strokeProps(kind, this.style.color, this.style.width),
    });
    return image;
  }

  private async buildResult(): Promise<FabricObject | null> {
    const { kind, color, width } = this.style;
    const samples = this.sampler.samples;
    switch (kind) {
      case 'normal':
        return vectorPath(samples, width, { stroke: color, ...strokeProps('normal', color, width) });
      case 'eraser':
        return vectorPath(samples, 2 * width, {
          stroke: ERASER_COLOR,
          globalCompositeOperation: 'destination-out',
          selectable: false,
          evented: false,
        });
      case 'fountain': {
        const shape = fountainShape(samples, width);
        if (!shape) return null;
        const props = { fill: color, stroke: null as never, strokeWidth: 0, objectCaching: false, ...strokeProps('fountain', color, width) };
        if (shape.type === 'dot') {
          return new Circle({ radius: shape.radius, left: shape.center.x, top: shape.center.y, originX: 'center', originY: 'center', ...props });
        }
        return new Path(shape.path as never, { originX: 'center', originY: 'center', ...props });
      }
      case 'marker':
        return this.markerResult();
      case 'pencil':
      case 'watercolor':
        return this.naturalResult(kind);
    }
  }
}

function withSecondSample<T extends StrokeSample>(samples: readonly T[], offset: number): T[] {
  return samples.length === 1 ? [samples[0], { ...samples[0], x: samples[0].x + offset }] : [...samples];
}

function boundsOf(points: readonly Point[], margin: number): Rect {
  const { minX, minY, maxX, maxY } = extentOf(points);
  return { x: minX - margin, y: minY - margin, width: maxX - minX + 2 * margin, height: maxY - minY + 2 * margin };
}

/** Draws a surface region at CSS size onto a context in canvas CSS pixels. */
function drawSurfaceRegion(ctx: CanvasRenderingContext2D, surface: Surface, rect: Rect, pr: number): void {
  ctx.save();
  ctx.drawImage(surface, rect.x, rect.y, rect.width, rect.height, rect.x / pr, rect.y / pr, rect.width / pr, rect.height / pr);
  ctx.restore();
}
