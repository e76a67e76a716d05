// Bench pages outside the application: the editor's engine on its own canvas.
import { CanvasEngine } from '../../pages/editor/engine/canvas-engine';
import { installTools } from '../../pages/editor/tools/index';

/** The engine on a canvas placed by `css` (fixed position), with the select tool; `tools` installs every tool. */
export function bareEngine(css: string, tools = false): CanvasEngine {
  const paper = document.createElement('div');
  paper.style.cssText = `position:fixed;${css}`;
  const element = document.createElement('canvas');
  paper.append(element);
  document.body.append(paper);
  const engine = new CanvasEngine({ canvasElement: element, paperElement: paper, tool: 'select' });
  if (tools) installTools(engine);
  return engine;
}
