import type { CanvasEngine } from '../engine/canvas-engine';
import type { BrushKind } from '../brushes';
import { setBrushKind } from './style-actions';

/** Chooses the pen with a brush; the page shows the brush name in its message strip. */
export function chooseBrush(engine: CanvasEngine, kind: BrushKind): void {
  setBrushKind(engine, kind);
  engine.setTool('pen');
  engine.announceTool();
}
