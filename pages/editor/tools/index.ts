/**
 * The editor's tools and the current drawing style.
 *
 *   const uninstall = installTools(engine);   // registers every tool, binds helpers
 *   TOOLS                                     // dock buttons: name, icon, shortcut, label (translation key)
 *   setColor / setSmartColor / setOutlineColor / setWidth / setFill /
 *   setElementBackground / setShapeTextColor / setTextStyle / setBrushKind
 *   placeImage(engine, dataUrl, point?)       // point in canvas pixels
 *   pasteImage(engine, file, point?)          // re-encodes first
 *   placeMagnet / placeMagnetAtClientPoint / bindMagnetPresetButton
 *   audienceStroke(engine)                    // the live stroke while drawing
 *   onStyleChange(engine, listener)           // style, tool or mode changed
 */
import type { CanvasEngine } from '../engine/canvas-engine';
import type { IconName } from '../../shared/icons';
import type { TranslationKey } from '../../shared/i18n';
import { freehandTool } from './freehand-tool';
import { bindDuplicateDrag } from './duplicate-drag';
import { imageFileOf, pasteImage } from './images';
import { bindMagnets, magnetTool } from './magnets';
import { bindNudgeBursts } from './nudge';
import { bindSelectDragging, panTool, selectTool } from './select-tool';
import { shapeTool } from './shape-tool';
import { followPalette } from './style-actions';
import { bindTextEditing, textTool } from './text-tool';
import { storedBrushKind, toolState } from './tool-state';
import { installDiagrams } from '../diagrams';

export interface ToolEntry {
  name: string;
  icon: IconName;
  /** The key that chooses it, as shown on its button. */
  shortcut: string;
  /** Translation key of its label. */
  label: TranslationKey;
}

/** The dock's tool buttons, in order. */
export const TOOLS: readonly ToolEntry[] = [
  { name: 'select', icon: 'mouse-pointer', shortcut: 'V', label: 'tool.select' },
  { name: 'pan', icon: 'hand', shortcut: 'H', label: 'tool.pan' },
  { name: 'pen', icon: 'pen', shortcut: 'P', label: 'tool.pen' },
  { name: 'eraser', icon: 'eraser', shortcut: 'E', label: 'tool.eraser' },
  { name: 'rectangle', icon: 'square', shortcut: 'R', label: 'tool.rectangle' },
  { name: 'ellipse', icon: 'circle', shortcut: 'O', label: 'tool.ellipse' },
  { name: 'arrow', icon: 'arrow-right', shortcut: 'A', label: 'flow.arrow' },
  { name: 'text', icon: 'type', shortcut: 'T', label: 'tool.text' },
];

/**
 * Registers every tool on the engine and binds what they need (text editing
 * undo, magnet upkeep, snapping, nudge bursts, duplicate-drag, image paste).
 * Returns a function that unbinds the page-level listeners.
 */
export function installTools(engine: CanvasEngine): () => void {
  const abort = new AbortController();
  const signal = abort.signal;
  const brush = storedBrushKind();
  if (brush) engine.style.brushKind = brush;
  const textGuard = { creating: false };
  for (const tool of [
    selectTool, panTool, freehandTool('pen'), freehandTool('eraser'), shapeTool('rectangle'), shapeTool('ellipse'),
    textTool(textGuard), magnetTool,
  ]) engine.registerTool(tool);
  const uninstallDiagrams = installDiagrams(engine);
  signal.addEventListener('abort', uninstallDiagrams);
  bindTextEditing(engine, textGuard);
  bindMagnets(engine, signal);
  bindSelectDragging(engine, signal);
  bindNudgeBursts(engine, signal);
  bindDuplicateDrag(engine, signal);
  window.addEventListener('driftpad:palette', () => followPalette(engine), { signal });
  window.addEventListener('driftpad:background', () => followPalette(engine), { signal });
  window.addEventListener('paste', (e) => {
    const file = imageFileOf(e.clipboardData);
    if (!file || editableFocus()) return;
    e.preventDefault();
    pasteImage(engine, file).catch((error: unknown) => {
      window.dispatchEvent(new CustomEvent('driftpad:error', { detail: { message: (error as Error).message } }));
    });
  }, { signal });
  return () => abort.abort();
}

function editableFocus(): boolean {
  const el = document.activeElement as HTMLElement | null;
  return !!el && (el.isContentEditable || ['INPUT', 'SELECT', 'TEXTAREA'].includes(el.tagName));
}

/** Style, tool or tool-mode changes (for the inspector and the dock's style button). */
export function onStyleChange(engine: CanvasEngine, listener: () => void): () => void {
  return toolState(engine).onChange(listener);
}

export { toolState } from './tool-state';
export { audienceStroke, freehandOptions } from './freehand-tool';
export { placeImage, pasteImage, reencodeImage, imageFileOf } from './images';
export { IMAGE_TOO_LARGE, UNSUPPORTED_IMAGE, placementScale } from './image-rules';
export {
  placeMagnet, placeMagnetAtClientPoint, rescaleMagnets, setMagnetFollowZoom, setMagnetPreset, buildMagnet,
} from './magnets';
export { MAGNET_PRESETS, magnetPreset, magnetSvg } from './magnet-presets';
export { bindMagnetPresetButton } from './magnet-drag';
export { nudge, endNudge } from './nudge';
export { chooseBrush } from './keys';
export {
  setColor, setSmartColor, setOutlineColor, setWidth, setFill, setElementBackground, setShapeTextColor,
  setTextStyle, setBrushKind, elementOutline, elementBackground, shapeTextColor, clampWidth, MIXED,
  type TextStyle, type OutlineValue, type BackgroundValue,
} from './style-actions';
export { textDefaults } from './text-tool';
