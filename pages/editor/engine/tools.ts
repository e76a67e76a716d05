import type { FabricObject, Point, TPointerEvent } from 'fabric';
import type { CanvasEngine } from './canvas-engine';

/** One pointer step as a tool sees it. */
export interface ToolPointer {
  /** Position in scene units (after the view transform). */
  scene: Point;
  /** Position in canvas pixels. */
  canvas: Point;
  /** The object under the pointer, when the library found one. */
  target: FabricObject | undefined;
  event: TPointerEvent;
}

/**
 * A tool is a small state machine driven by the engine. `enter` runs when it
 * becomes the active tool and `exit` when another is chosen; `cancel` abandons
 * whatever is in progress (Escape, blur, a second touch). A tool takes its own
 * undo snapshot (engine.snapshot()) before it changes anything and ends each
 * edit with engine.commit().
 */
export interface Tool {
  readonly name: string;
  readonly cursor: string;
  /** Whether the library's own selection and object dragging stay on. */
  readonly selects?: boolean;
  enter?(engine: CanvasEngine): void;
  exit?(engine: CanvasEngine): void;
  pointerDown?(pointer: ToolPointer, engine: CanvasEngine): void;
  pointerMove?(pointer: ToolPointer, engine: CanvasEngine): void;
  pointerUp?(pointer: ToolPointer, engine: CanvasEngine): void;
  cancel?(engine: CanvasEngine): void;
}

export const selectTool: Tool = { name: 'select', cursor: 'default', selects: true };

/** Dragging is done by the view input; the tool only sets the cursor. */
export const panTool: Tool = { name: 'pan', cursor: 'grab' };
