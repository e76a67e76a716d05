import type { FabricObject, TPointerEvent } from 'fabric';
import { BrushStroke, type BrushViewport, type LiveStroke, type StrokeInput, type StrokeOptions } from '../brushes';
import type { CanvasEngine } from '../engine/canvas-engine';
import type { Tool, ToolPointer } from '../engine/tools';
import { driftpadFields } from '../document/properties';
import { defineTool, isPrimaryPress } from './define-tool';

const activeStrokes = new WeakMap<CanvasEngine, BrushStroke>();

/** The live stroke record while a freehand stroke is drawn, else null. */
export function audienceStroke(engine: CanvasEngine): LiveStroke | null {
  return activeStrokes.get(engine)?.audienceStroke() ?? null;
}

function strokeViewport(engine: CanvasEngine): BrushViewport {
  const canvas = engine.canvas;
  const [a, b, c, d, e, f] = canvas.viewportTransform;
  return {
    transform: [a, b, c, d, e, f], canvasWidth: canvas.width, canvasHeight: canvas.height,
    devicePixelRatio: canvas.getRetinaScaling(),
  };
}

function strokeInput(engine: CanvasEngine, event: TPointerEvent, scene?: { x: number; y: number }): StrokeInput {
  const at = scene ?? engine.canvas.getScenePoint(event);
  const pointer = event as PointerEvent;
  return { x: at.x, y: at.y, pointerType: pointer.pointerType, pressure: pointer.pressure, timeStamp: event.timeStamp };
}

/** Every position the pointer reported since the last event, oldest first. */
function movesOf(engine: CanvasEngine, p: ToolPointer): StrokeInput[] {
  const coalesced = (p.event as PointerEvent).getCoalescedEvents?.() ?? [];
  if (coalesced.length <= 1) return [strokeInput(engine, p.event, p.scene)];
  return coalesced.map((e) => strokeInput(engine, e));
}

/** Test seam: brush options (injected failures, fixed randomness). */
export const freehandOptions: { brush: StrokeOptions } = { brush: {} };

/**
 * The pen (current brush, colour and width) and the eraser. One BrushStroke
 * per press; previews are drawn at most once per display frame, the eraser's
 * over the rendered scene so it shows what it removes.
 */
export function freehandTool(name: 'pen' | 'eraser'): Tool {
  let frame = 0;
  /** Per stroke: stops drawing the eraser preview after each render. */
  const detachers = new WeakMap<BrushStroke, () => void>();
  /**
   * The scene as last rendered, while the eraser draws: re-rendering every
   * object each frame costs far more than a frame on large drawings, and the
   * scene does not change under the stroke. Refreshed by every real render.
   */
  const sceneBitmaps = new WeakMap<BrushStroke, HTMLCanvasElement>();

  const captureScene = (engine: CanvasEngine, stroke: BrushStroke) => {
    const source = engine.canvas.lowerCanvasEl;
    let bitmap = sceneBitmaps.get(stroke);
    if (!bitmap) {
      bitmap = document.createElement('canvas');
      sceneBitmaps.set(stroke, bitmap);
    }
    if (bitmap.width !== source.width || bitmap.height !== source.height) {
      bitmap.width = source.width;
      bitmap.height = source.height;
    } else {
      bitmap.getContext('2d')!.clearRect(0, 0, bitmap.width, bitmap.height);
    }
    bitmap.getContext('2d')!.drawImage(source, 0, 0);
  };

  const drawScaled = (engine: CanvasEngine, ctx: CanvasRenderingContext2D, stroke: BrushStroke) => {
    const ratio = engine.canvas.getRetinaScaling();
    ctx.save();
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    stroke.drawPreview(ctx);
    ctx.restore();
  };

  const paint = (engine: CanvasEngine) => {
    frame = 0;
    const stroke = activeStrokes.get(engine);
    if (!stroke) return;
    if (stroke.kind === 'eraser') {
      const bitmap = sceneBitmaps.get(stroke);
      if (!bitmap) {
        engine.canvas.renderAll();
        return;
      }
      const ctx = engine.canvas.getContext();
      ctx.save();
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
      ctx.drawImage(bitmap, 0, 0);
      ctx.restore();
      drawScaled(engine, ctx, stroke);
      return;
    }
    const top = engine.canvas.contextTop;
    engine.canvas.clearContext(top);
    drawScaled(engine, top, stroke);
  };

  const schedule = (engine: CanvasEngine) => {
    if (!frame) frame = requestAnimationFrame(() => paint(engine));
  };

  /** Ends live drawing; the preview stays until `clearPreview`. */
  const stopLive = (engine: CanvasEngine) => {
    if (frame) cancelAnimationFrame(frame);
    frame = 0;
    activeStrokes.delete(engine);
  };

  /**
   * Takes the preview down. The eraser's was drawn over the scene itself:
   * putting back the scene as rendered lets a finished stroke be drawn on top
   * alone. `redraw` false: the caller's commit renders next.
   */
  const clearPreview = (engine: CanvasEngine, stroke: BrushStroke, redraw = true) => {
    detachers.get(stroke)?.();
    detachers.delete(stroke);
    const bitmap = sceneBitmaps.get(stroke);
    sceneBitmaps.delete(stroke);
    if (stroke.kind === 'eraser') {
      const ctx = engine.canvas.getContext();
      if (bitmap && bitmap.width === ctx.canvas.width && bitmap.height === ctx.canvas.height) {
        ctx.save();
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.globalCompositeOperation = 'copy';
        ctx.drawImage(bitmap, 0, 0);
        ctx.restore();
      } else {
        engine.sceneDrawnOver();
      }
    }
    if (!activeStrokes.has(engine)) engine.canvas.clearContext(engine.canvas.contextTop);
    if (redraw) engine.canvas.requestRenderAll();
  };

  const abandon = (engine: CanvasEngine) => {
    const stroke = activeStrokes.get(engine);
    if (!stroke) return;
    stroke.cancel();
    stopLive(engine);
    clearPreview(engine, stroke);
  };

  return defineTool({
    name,
    cursor: 'crosshair',
    pointerDown(p: ToolPointer, engine: CanvasEngine) {
      if (!isPrimaryPress(p.event) || activeStrokes.has(engine)) return;
      const style = engine.style;
      const stroke = new BrushStroke(
        { kind: name === 'eraser' ? 'eraser' : style.brushKind, color: style.color, width: style.width },
        strokeViewport(engine), freehandOptions.brush,
      );
      activeStrokes.set(engine, stroke);
      if (stroke.kind === 'eraser') {
        // The eraser shows what it removes: drawn over every render of the scene.
        const canvas = engine.canvas;
        if ((canvas as unknown as { nextRenderHandle?: number }).nextRenderHandle) {
          canvas.cancelRequestedRender();
          canvas.renderAll();
        }
        captureScene(engine, stroke);
        detachers.set(stroke, canvas.on('after:render', ({ ctx }) => {
          if (engine.audienceRendering) return;
          if (ctx === canvas.getContext()) captureScene(engine, stroke);
          drawScaled(engine, ctx as CanvasRenderingContext2D, stroke);
        }));
      }
      stroke.begin(strokeInput(engine, p.event, p.scene));
      schedule(engine);
    },
    pointerMove(p: ToolPointer, engine: CanvasEngine) {
      const stroke = activeStrokes.get(engine);
      if (stroke && stroke.add(...movesOf(engine, p))) schedule(engine);
    },
    async pointerUp(p: ToolPointer, engine: CanvasEngine) {
      const stroke = activeStrokes.get(engine);
      if (!stroke) return;
      stroke.add(strokeInput(engine, p.event, p.scene));
      stopLive(engine);
      let objects: FabricObject[];
      try {
        objects = await stroke.finish();
      } catch (error) {
        console.warn('[Driftpad] stroke failed:', error);
        objects = [];
      }
      // The preview stays up until the finished object replaces it.
      clearPreview(engine, stroke, objects.length === 0);
      if (objects.length === 0) return;
      const token = engine.style.colorToken;
      for (const object of objects) {
        if (stroke.kind !== 'eraser' && token) driftpadFields(object).driftpadColorToken = token;
      }
      // The drawing is untouched until now: its undo state is taken at the
      // append, which spares the stroke's first frames a serialisation of the
      // whole drawing.
      engine.append(objects);
    },
    cancel: abandon,
    exit: abandon,
  });
}
