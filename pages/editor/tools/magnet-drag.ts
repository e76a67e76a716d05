import type { CanvasEngine } from '../engine/canvas-engine';
import { switchTool } from './define-tool';
import { MAGNET_DRAG_THRESHOLD, magnetPreset, magnetPreviewFactor, magnetSvg } from './magnet-presets';
import { placeMagnetAtClientPoint, setMagnetPreset } from './magnets';
import { toolState } from './tool-state';

export interface PresetButtonOptions {
  /** After a click chose the preset (the page closes the popover). */
  onPicked?(): void;
  /** When a press turned into a drag and the preview appeared. */
  onDragStart?(): void;
  /** After a drag placed a magnet or was cancelled. */
  onDragEnd?(placed: boolean): void;
}

/**
 * A magnet popover button: a click chooses the preset and the magnet tool; a
 * press dragged 6 px or more shows a floating preview, and releasing over the
 * paper places the magnet there (selected, tool back to select). Releasing
 * elsewhere or Escape cancels. Returns an unbind function.
 */
export function bindMagnetPresetButton(button: HTMLElement, engine: CanvasEngine, presetId: string, options: PresetButtonOptions = {}): () => void {
  const id = magnetPreset(presetId).id;
  const abort = new AbortController();
  let press: { pointerId: number; x: number; y: number; preview: HTMLElement | null; stop: AbortController } | null = null;

  const endPress = (placed: boolean | null) => {
    if (!press) return;
    press.preview?.remove();
    press.stop.abort();
    const wasDrag = press.preview !== null;
    press = null;
    if (wasDrag) options.onDragEnd?.(placed === true);
  };

  const showPreview = (x: number, y: number): HTMLElement => {
    const preset = magnetPreset(id);
    const factor = magnetPreviewFactor(toolState(engine).magnetFollowZoom, engine.view.zoom);
    const el = document.createElement('div');
    el.className = 'magnet-drag-preview';
    el.style.cssText = `position:fixed;pointer-events:none;z-index:1000;left:${x}px;top:${y}px;`
      + `transform:translate(-50%,-50%);width:${preset.width * factor}px;height:${preset.height * factor}px`;
    el.innerHTML = magnetSvg(id, factor);
    document.body.append(el);
    return el;
  };

  button.addEventListener('pointerdown', (e) => {
    if (e.button !== 0 || press) return;
    const stop = new AbortController();
    press = { pointerId: e.pointerId, x: e.clientX, y: e.clientY, preview: null, stop };
    const signal = stop.signal;
    window.addEventListener('pointermove', (m) => {
      if (!press || m.pointerId !== press.pointerId) return;
      if (!press.preview && Math.hypot(m.clientX - press.x, m.clientY - press.y) >= MAGNET_DRAG_THRESHOLD) {
        press.preview = showPreview(m.clientX, m.clientY);
        options.onDragStart?.();
      }
      if (press.preview) {
        press.preview.style.left = `${m.clientX}px`;
        press.preview.style.top = `${m.clientY}px`;
      }
    }, { signal });
    window.addEventListener('pointerup', (u) => {
      if (!press || u.pointerId !== press.pointerId) return;
      if (!press.preview) {
        // A press that never became a drag is the button's click.
        endPress(null);
        return;
      }
      const placed = placeMagnetAtClientPoint(engine, u.clientX, u.clientY, id);
      if (placed) {
        setMagnetPreset(engine, id);
        switchTool(engine, 'select');
        engine.select([placed]);
      }
      endPress(placed !== null);
    }, { signal });
    window.addEventListener('pointercancel', () => endPress(false), { signal });
    window.addEventListener('keydown', (k) => {
      if (k.key === 'Escape' && press?.preview) {
        k.preventDefault();
        endPress(false);
      }
    }, { signal, capture: true });
  }, { signal: abort.signal });

  button.addEventListener('click', (e) => {
    // A click that ended a drag is not a choice.
    if (e.detail > 0 && button.dataset.magnetDragged === 'true') return;
    setMagnetPreset(engine, id);
    switchTool(engine, 'magnet');
    options.onPicked?.();
  }, { signal: abort.signal });

  const markDrag = (placed: boolean) => {
    button.dataset.magnetDragged = 'true';
    setTimeout(() => delete button.dataset.magnetDragged, 0);
    return placed;
  };
  const previousEnd = options.onDragEnd;
  options = { ...options, onDragEnd: (placed) => { markDrag(placed); previousEnd?.(placed); } };

  return () => {
    endPress(false);
    abort.abort();
  };
}
