import type { CanvasEngine } from '../engine/canvas-engine';
import { BRUSH_KINDS, type BrushKind } from '../brushes';
import { nudge } from './nudge';
import { nudgeStep } from './nudge-rules';
import { clampWidth, setBrushKind, setWidth } from './style-actions';

/** What a key the tools own does; `perform` returns whether the key was used. */
export interface ToolKeyBinding {
  /** The action's name for the page's dispatcher. */
  name: string;
  /** Key caps as shown in help ("Shift+]"). */
  keys: string;
  perform(engine: CanvasEngine, event: KeyboardEvent): boolean;
}

export const TOOL_LETTERS: Readonly<Record<string, string>> = {
  v: 'select', h: 'pan', p: 'pen', e: 'eraser', r: 'rectangle', o: 'ellipse', a: 'arrow', t: 'text',
};

/** Chooses the pen with a brush; the page shows the brush name in its message strip. */
export function chooseBrush(engine: CanvasEngine, kind: BrushKind): void {
  setBrushKind(engine, kind);
  engine.setTool('pen');
  engine.announceTool();
}

/**
 * The bindings for keys without Mod that the tools own: arrows nudge, [ and ]
 * step the width, 1–5 choose a brush, letters choose a tool. The page's key
 * map calls `matchToolKey` at its place in the rule order.
 */
export function matchToolKey(event: KeyboardEvent): ToolKeyBinding | null {
  if (event.ctrlKey || event.metaKey || event.altKey) return null;
  const step = nudgeStep(event.key, event.shiftKey);
  if (step) {
    return { name: 'nudge', keys: event.shiftKey ? `Shift+${event.key}` : event.key, perform: (engine) => nudge(engine, step.dx, step.dy) };
  }
  if (event.code === 'BracketLeft' || event.code === 'BracketRight') {
    const delta = (event.code === 'BracketLeft' ? -1 : 1) * (event.shiftKey ? 5 : 1);
    return {
      name: delta < 0 ? 'width-down' : 'width-up', keys: event.code === 'BracketLeft' ? '[' : ']',
      perform: (engine) => {
        setWidth(engine, clampWidth(engine.style.width + delta));
        return true;
      },
    };
  }
  if (event.shiftKey) return null;
  const digit = /^Digit([1-5])$/.exec(event.code);
  if (digit) {
    const kind = BRUSH_KINDS[Number(digit[1]) - 1];
    return { name: `brush-${kind}`, keys: digit[1], perform: (engine) => { chooseBrush(engine, kind); return true; } };
  }
  const tool = TOOL_LETTERS[event.key.toLowerCase()];
  if (tool) {
    return {
      name: `tool-${tool}`, keys: event.key.toUpperCase(),
      perform: (engine) => {
        engine.setTool(tool);
        engine.announceTool();
        return true;
      },
    };
  }
  return null;
}
