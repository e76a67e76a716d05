import type { CanvasEngine } from '../engine/canvas-engine';
import type { Tool } from '../engine/tools';
import { toolState } from './tool-state';

/** Gives a tool the steps every tool change takes, before its own enter step. */
export function defineTool(tool: Tool): Tool {
  return {
    ...tool,
    enter(engine: CanvasEngine) {
      toolState(engine).toolChanged();
      tool.enter?.(engine);
    },
  };
}

/** Switches to another tool on the tool's own initiative and tells the page. */
export function switchTool(engine: CanvasEngine, name: string): void {
  engine.setTool(name);
  engine.announceTool();
}

/** Only the primary button draws; the view input owns the others. */
export function isPrimaryPress(event: Event): boolean {
  const button = (event as MouseEvent).button;
  return button === undefined || button === 0;
}
