// Chromium: the engine on a bare full-window canvas.
import { CanvasEngine } from '../../pages/editor/engine/canvas-engine';
import { measure, type EngineFigures } from './figures';

export async function run(counts: number[], frames: number): Promise<EngineFigures[]> {
  const paper = document.createElement('div');
  paper.style.cssText = 'position:fixed;inset:0';
  const element = document.createElement('canvas');
  paper.append(element);
  document.body.append(paper);
  const engine = new CanvasEngine({ canvasElement: element, paperElement: paper, tool: 'select' });
  try {
    return await measure(engine, counts, frames);
  } finally {
    engine.dispose();
  }
}
