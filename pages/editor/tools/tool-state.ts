import type { CanvasEngine } from '../engine/canvas-engine';
import { BRUSH_KINDS, type BrushKind } from '../brushes';

export const BRUSH_KIND_KEY = 'studio-brush-kind';
export const MAGNET_FOLLOW_ZOOM_KEY = 'studio-magnet-follow-zoom';

/** The flowchart tools' own style, set while one of them is active. */
export interface FlowToolStyle {
  stroke?: string;
  strokeWidth?: number;
  fill?: string;
  textColor?: string;
}

export const FLOW_TOOLS: readonly string[] = ['flow-rectangle', 'flow-diamond', 'flow-circle', 'flow-ellipse', 'line', 'arrow'];
export const SHAPE_TOOLS: readonly string[] = ['rectangle', 'ellipse'];

export const isFlowTool = (name: string): boolean => FLOW_TOOLS.includes(name);
export const isShapeTool = (name: string): boolean => SHAPE_TOOLS.includes(name);

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/**
 * The parts of the current style that the engine's style record does not
 * hold (outline, magnets, flowchart overrides), kept per engine, and the
 * change notice the inspector and the dock listen to.
 */
export class ToolState {
  outlineHidden = false;
  magnetPreset = 'circle';
  magnetFollowZoom = true;
  flowStyle: FlowToolStyle = {};
  private readonly listeners = new Set<() => void>();
  /** Steps every tool change runs (end a nudge burst, clear guides, …). */
  readonly toolChangeSteps = new Set<() => void>();

  constructor() {
    const stored = storage()?.getItem(MAGNET_FOLLOW_ZOOM_KEY);
    this.magnetFollowZoom = stored !== 'false';
  }

  /** Called whenever the style, the tool or a tool's mode changed. */
  onChange(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  /** Runs when a tool is entered: drops flowchart overrides and transient helpers. */
  toolChanged(): void {
    this.flowStyle = {};
    for (const step of [...this.toolChangeSteps]) step();
    this.changed();
  }

  changed(): void {
    for (const listener of [...this.listeners]) listener();
  }
}

const states = new WeakMap<CanvasEngine, ToolState>();

export function toolState(engine: CanvasEngine): ToolState {
  let state = states.get(engine);
  if (!state) {
    state = new ToolState();
    states.set(engine, state);
  }
  return state;
}

export function storedBrushKind(): BrushKind | null {
  const value = storage()?.getItem(BRUSH_KIND_KEY);
  return value && (BRUSH_KINDS as readonly string[]).includes(value) ? (value as BrushKind) : null;
}

export function storeBrushKind(kind: BrushKind): void {
  storage()?.setItem(BRUSH_KIND_KEY, kind);
}

export function storeMagnetFollowZoom(on: boolean): void {
  storage()?.setItem(MAGNET_FOLLOW_ZOOM_KEY, String(on));
}
