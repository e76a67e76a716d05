import type { StaticCanvas } from 'fabric';
import {
  ERASER_COLOR, MarkerRaster, NaturalMediaEngine, NaturalMediaLayer, fillFountainShape, fountainShape, markerPixelRatio,
  naturalMediaMargin, traceMidpointCurve,
} from '../../editor/brushes';
import { hexToRgb, withAlpha } from '../../editor/brushes/color';
import { createSurface, type Surface, type Surface2D } from '../../editor/brushes/surface';
import type { Rect } from '../../editor/brushes/marker-raster';
import type { LiveStroke, StrokeSample } from './scene-types';

/** A raster stroke drawn incrementally: only samples it has not seen are stamped. */
interface RasterSurface {
  key: string;
  pr: number;
  fed: number;
  /** Draws the new samples; returns the rectangle of the surface the stroke covers so far. */
  update(points: readonly StrokeSample[]): Rect | null;
  output: Surface;
  release(): void;
}

const VECTOR_LINE: Record<string, { alpha: number; width: number }> = {
  marker: { alpha: 0.32, width: 3.2 },
  watercolor: { alpha: 0.22, width: 1.8 },
  pencil: { alpha: 0.8, width: 0.8 },
};

/**
 * Draws the presenter's stroke in progress on a receiver's canvas, with the
 * editor's own rasterisers (marker, and pencil and wash with the stroke's
 * seed), so the audience sees the pixels the presenter sees. Where raster
 * drawing fails it draws the translucent vector line the editor falls back to.
 */
export class LiveStrokeMirror {
  private surface: RasterSurface | null = null;
  private failedKey: string | null = null;

  constructor(private readonly createNaturalMedia: (w: number, h: number) => NaturalMediaEngine = (w, h) => new NaturalMediaEngine(w, h)) {}

  /** Drops cached surfaces (the points they were drawn from were replaced). */
  reset(): void {
    this.surface?.release();
    this.surface = null;
    this.failedKey = null;
  }

  dispose(): void {
    this.reset();
  }

  draw(canvas: StaticCanvas, stroke: LiveStroke | null): void {
    if (!stroke || stroke.points.length === 0) {
      this.reset();
      return;
    }
    const ctx = canvas.getContext();
    const retina = canvas.getRetinaScaling();
    const raster = stroke.kind === 'marker' || stroke.kind === 'pencil' || stroke.kind === 'watercolor';
    if (raster) {
      const key = [stroke.id, stroke.kind, canvas.width, canvas.height, retina, ...canvas.viewportTransform].join('|');
      if (this.surface && this.surface.key !== key) this.reset();
      if (this.failedKey !== key) {
        try {
          this.surface ??= this.openSurface(key, canvas, stroke);
          const rect = this.surface.update(stroke.points);
          if (rect) {
            const pr = this.surface.pr;
            ctx.save();
            ctx.setTransform(retina, 0, 0, retina, 0, 0);
            ctx.drawImage(this.surface.output, rect.x, rect.y, rect.width, rect.height, rect.x / pr, rect.y / pr, rect.width / pr, rect.height / pr);
            ctx.restore();
          }
          return;
        } catch (error) {
          console.warn(`[Quillmark] ${stroke.kind} live stroke drawn as a line:`, error);
          this.surface?.release();
          this.surface = null;
          this.failedKey = key;
        }
      }
    } else {
      this.reset();
    }
    this.drawVector(ctx, canvas, stroke, retina);
  }

  private openSurface(key: string, canvas: StaticCanvas, stroke: LiveStroke): RasterSurface {
    const t = canvas.viewportTransform;
    const zoom = Math.hypot(t[0], t[1]);
    const pr = markerPixelRatio(canvas.getRetinaScaling(), canvas.width, canvas.height);
    const width = Math.max(2, Math.round(canvas.width * pr));
    const height = Math.max(2, Math.round(canvas.height * pr));
    const toSurface = (p: StrokeSample): StrokeSample => ({ ...p, x: (t[0] * p.x + t[2] * p.y + t[4]) * pr, y: (t[1] * p.x + t[3] * p.y + t[5]) * pr });
    const rgb = hexToRgb(stroke.color);
    if (stroke.kind === 'marker') {
      const raster = new MarkerRaster(width, height, 3.2 * stroke.width * zoom * pr, pr);
      const { canvas: output, ctx } = createSurface(width, height);
      const surface: RasterSurface = {
        key, pr, fed: 0, output,
        update(points) {
          for (; surface.fed < points.length; surface.fed++) raster.add(toSurface(points[surface.fed]));
          flushMarker(raster, ctx, rgb);
          return raster.dirty;
        },
        release() {},
      };
      return surface;
    }
    const kind = stroke.kind as 'pencil' | 'watercolor';
    const w = stroke.width * zoom;
    const layer = new NaturalMediaLayer(this.createNaturalMedia(width, height), kind, stroke.seed ?? 1, Math.max(0.75, w * pr), naturalMediaMargin(kind, w) * pr, rgb);
    const points: StrokeSample[] = [];
    const surface: RasterSurface = {
      key, pr, fed: 0, output: layer.output,
      update(input) {
        for (; surface.fed < input.length; surface.fed++) points.push(toSurface(input[surface.fed]));
        layer.update(points);
        return layer.region;
      },
      release: () => layer.release(),
    };
    return surface;
  }

  private drawVector(ctx: CanvasRenderingContext2D, canvas: StaticCanvas, stroke: LiveStroke, retina: number): void {
    const t = canvas.viewportTransform;
    ctx.save();
    ctx.setTransform(retina, 0, 0, retina, 0, 0);
    ctx.transform(t[0], t[1], t[2], t[3], t[4], t[5]);
    if (stroke.kind === 'fountain') {
      const shape = fountainShape(stroke.points, stroke.width);
      if (shape) fillFountainShape(ctx, shape, stroke.color);
      ctx.restore();
      return;
    }
    const line = VECTOR_LINE[stroke.kind];
    if (stroke.kind === 'eraser') {
      ctx.globalCompositeOperation = 'destination-out';
      ctx.strokeStyle = ERASER_COLOR;
    } else {
      ctx.strokeStyle = line ? withAlpha(stroke.color, line.alpha) : stroke.color;
    }
    ctx.lineWidth = stroke.width * (line?.width ?? 1);
    ctx.lineJoin = 'round';
    ctx.lineCap = stroke.kind === 'marker' ? 'square' : 'round';
    ctx.beginPath();
    traceMidpointCurve(ctx, stroke.points);
    ctx.stroke();
    ctx.restore();
  }
}

function flushMarker(raster: MarkerRaster, ctx: Surface2D, rgb: readonly [number, number, number]): void {
  const changed = raster.takeChanged();
  if (!changed) return;
  const pixels = raster.readPixels(changed, rgb);
  ctx.putImageData(new ImageData(pixels, changed.width, changed.height), changed.x, changed.y);
}
