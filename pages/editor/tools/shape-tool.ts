import { Ellipse, Rect, type FabricObject } from 'fabric';
import type { CanvasEngine } from '../engine/canvas-engine';
import type { Tool, ToolPointer } from '../engine/tools';
import { defineTool, isPrimaryPress, switchTool } from './define-tool';
import { dragBox, keepsShape } from './shape-geometry';
import { currentFill, currentOutline, currentOutlineToken } from './style-values';

type ShapeName = 'rectangle' | 'ellipse';

interface Drawing {
  from: { x: number; y: number };
  object: Rect | Ellipse;
}

function createPreview(name: ShapeName, engine: CanvasEngine, at: { x: number; y: number }): Rect | Ellipse {
  const common = {
    left: at.x, top: at.y, originX: 'left' as const, originY: 'top' as const,
    stroke: currentOutline(engine), strokeWidth: engine.style.width, fill: currentFill(engine),
    strokeLineJoin: 'round' as const, selectable: false, evented: false,
    driftpadKind: 'shape', driftpadColorToken: currentOutlineToken(engine),
  };
  return name === 'rectangle'
    ? new Rect({ ...common, width: 0, height: 0, rx: 0, ry: 0 })
    : new Ellipse({ ...common, rx: 0, ry: 0 });
}

function resize(object: Rect | Ellipse, from: { x: number; y: number }, to: { x: number; y: number }, square: boolean): void {
  const box = dragBox(from, to, square);
  if (object instanceof Ellipse) object.set({ left: box.left, top: box.top, rx: box.width / 2, ry: box.height / 2 });
  else object.set({ left: box.left, top: box.top, width: box.width, height: box.height });
  object.setCoords();
}

/** Rectangle and ellipse: drag a box (Shift for a square or circle). */
export function shapeTool(name: ShapeName): Tool {
  let drawing: Drawing | null = null;

  const abandon = (engine: CanvasEngine) => {
    if (!drawing) return;
    engine.canvas.remove(drawing.object);
    engine.canvas.requestRenderAll();
    drawing = null;
  };

  return defineTool({
    name,
    cursor: 'crosshair',
    pointerDown(p: ToolPointer, engine: CanvasEngine) {
      if (!isPrimaryPress(p.event) || drawing) return;
      engine.snapshot();
      const object = createPreview(name, engine, p.scene);
      engine.canvas.add(object);
      drawing = { from: { x: p.scene.x, y: p.scene.y }, object };
    },
    pointerMove(p: ToolPointer, engine: CanvasEngine) {
      if (!drawing) return;
      resize(drawing.object, drawing.from, p.scene, p.event.shiftKey);
      engine.canvas.requestRenderAll();
    },
    pointerUp(p: ToolPointer, engine: CanvasEngine) {
      if (!drawing) return;
      const { object } = drawing;
      resize(object, drawing.from, p.scene, p.event.shiftKey);
      drawing = null;
      if (!keepsShape(object.width * object.scaleX, object.height * object.scaleY)) {
        engine.canvas.remove(object);
        engine.canvas.requestRenderAll();
        return;
      }
      object.set({ selectable: true, evented: true });
      switchTool(engine, 'select');
      engine.select([object as FabricObject]);
      engine.commit();
    },
    cancel: abandon,
    exit: abandon,
  });
}
