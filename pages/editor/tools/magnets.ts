import { ActiveSelection, Gradient, Group, Path, Shadow, type FabricObject } from 'fabric';
import type { CanvasEngine } from '../engine/canvas-engine';
import type { Tool, ToolPointer } from '../engine/tools';
import { defineTool, isPrimaryPress } from './define-tool';
import { magnetPreset, magnetScale, needsRescale, type MagnetPreset } from './magnet-presets';
import { storeMagnetFollowZoom, toolState } from './tool-state';

const RIM_DROP = 3;

function placedPath(d: string, dy: number, options: Record<string, unknown>): Path {
  const path = new Path(d, options);
  // Keep the path where its own coordinates put it inside the preset box.
  path.set({ originX: 'center', originY: 'center', left: path.pathOffset.x, top: path.pathOffset.y + dy });
  path.setCoords();
  return path;
}

/** The preset's three paths as one group: rim with shadow, gradient face, highlight. */
export function buildMagnet(preset: MagnetPreset, at: { x: number; y: number }, scale: number): Group {
  const rim = placedPath(preset.outline, RIM_DROP, {
    fill: preset.rim, strokeWidth: 0, stroke: null,
    shadow: new Shadow({ color: 'rgba(15, 23, 42, 0.24)', blur: 8, offsetX: 0, offsetY: 3.5 }),
  });
  const face = placedPath(preset.outline, 0, {
    fill: new Gradient({
      type: 'linear', gradientUnits: 'percentage', coords: { x1: 0.14, y1: 0, x2: 0.86, y2: 1 },
      colorStops: [
        { offset: 0, color: preset.light }, { offset: 0.46, color: preset.color }, { offset: 1, color: preset.dark },
      ],
    }),
    stroke: 'rgba(255, 255, 255, 0.44)', strokeWidth: 1.25, strokeLineJoin: 'round',
  });
  const highlight = placedPath(preset.highlight, 0, { fill: 'rgba(255, 255, 255, 0.34)', strokeWidth: 0, stroke: null });
  const group = new Group([rim, face, highlight], { originX: 'center', originY: 'center' });
  group.set({ left: at.x, top: at.y, scaleX: scale, scaleY: scale, driftpadKind: 'magnet', driftpadMagnet: preset.id });
  lockMagnet(group);
  group.setCoords();
  return group;
}

const MAGNET_LOCKS = {
  hasControls: false, lockScalingX: true, lockScalingY: true, lockRotation: true,
  lockSkewingX: true, lockSkewingY: true, lockScalingFlip: true,
} as const;

export function lockMagnet(object: FabricObject): void {
  object.set(MAGNET_LOCKS);
}

export function isMagnet(engine: CanvasEngine, object: FabricObject): boolean {
  return engine.objectKind(object) === 'magnet';
}

export function targetMagnetScale(engine: CanvasEngine): number {
  return magnetScale(toolState(engine).magnetFollowZoom, engine.view.zoom);
}

/** Places a magnet centred on a scene point as one edit. */
export function placeMagnet(engine: CanvasEngine, at: { x: number; y: number }, presetId?: string): Group {
  const preset = magnetPreset(presetId ?? toolState(engine).magnetPreset);
  engine.snapshot();
  const group = buildMagnet(preset, at, targetMagnetScale(engine));
  engine.canvas.add(group);
  engine.commit();
  return group;
}

/** The scene point under a window point, or null when it is not over the paper. */
export function scenePointAtClient(engine: CanvasEngine, clientX: number, clientY: number): { x: number; y: number } | null {
  const paper = engine.paperElement.getBoundingClientRect();
  if (clientX < paper.left || clientX > paper.right || clientY < paper.top || clientY > paper.bottom) return null;
  const rect = engine.canvas.upperCanvasEl.getBoundingClientRect();
  const { zoom, x, y } = engine.view;
  return { x: (clientX - rect.left - x) / zoom, y: (clientY - rect.top - y) / zoom };
}

export function placeMagnetAtClientPoint(engine: CanvasEngine, clientX: number, clientY: number, presetId?: string): Group | null {
  const at = scenePointAtClient(engine, clientX, clientY);
  return at ? placeMagnet(engine, at, presetId) : null;
}

/** Brings every magnet to the target scale; a selection holding magnets is rebuilt around them. */
export function rescaleMagnets(engine: CanvasEngine): number {
  const target = targetMagnetScale(engine);
  const selected = engine.selectedObjects();
  const grouped = selected.length > 1 && selected.some((o) => isMagnet(engine, o));
  let changed = 0;
  const stale = engine.canvas.getObjects().filter((o) => isMagnet(engine, o) && needsRescale(o.scaleX, target));
  if (stale.length === 0) return 0;
  if (grouped) engine.canvas.discardActiveObject();
  for (const magnet of stale) {
    const center = magnet.getRelativeCenterPoint();
    magnet.set({ scaleX: target, scaleY: target });
    magnet.setPositionByOrigin(center, 'center', 'center');
    magnet.setCoords();
    changed += 1;
  }
  if (grouped) engine.select(selected);
  engine.canvas.requestRenderAll();
  return changed;
}

export function setMagnetPreset(engine: CanvasEngine, id: string): void {
  toolState(engine).magnetPreset = magnetPreset(id).id;
  toolState(engine).changed();
}

export function setMagnetFollowZoom(engine: CanvasEngine, on: boolean): void {
  const state = toolState(engine);
  state.magnetFollowZoom = on;
  storeMagnetFollowZoom(on);
  rescaleMagnets(engine);
  state.changed();
}

/** Locks, scale upkeep and the selection rule for magnets on one engine. */
export function bindMagnets(engine: CanvasEngine, signal: AbortSignal): void {
  const canvas = engine.canvas;
  canvas.on('object:added', ({ target }) => {
    if (!isMagnet(engine, target)) return;
    lockMagnet(target);
    if (!engine.restoring) {
      const scale = targetMagnetScale(engine);
      if (needsRescale(target.scaleX, scale)) target.set({ scaleX: scale, scaleY: scale });
    }
  });
  const lockSelection = () => {
    const active = canvas.getActiveObject();
    if (active instanceof ActiveSelection && active.getObjects().every((o) => isMagnet(engine, o))) lockMagnet(active);
  };
  canvas.on('selection:created', lockSelection);
  canvas.on('selection:updated', lockSelection);
  canvas.on('selection:cleared', () => rescaleMagnets(engine));
  canvas.on('object:modified', () => rescaleMagnets(engine));
  // Only a zoom can change the magnets' scale; a pan frame skips the pass over every object.
  let zoomSeen = engine.view.zoom;
  window.addEventListener('driftpad:view', () => {
    if (engine.view.zoom === zoomSeen) return;
    zoomSeen = engine.view.zoom;
    rescaleMagnets(engine);
  }, { signal });
  const previous = engine.hooks.afterRestore;
  engine.hooks.afterRestore = (e) => {
    previous?.(e);
    for (const object of canvas.getObjects()) if (isMagnet(engine, object)) lockMagnet(object);
    rescaleMagnets(engine);
  };
}

/** Clicking the canvas places the current preset; the tool stays. */
export const magnetTool: Tool = defineTool({
  name: 'magnet',
  cursor: 'copy',
  pointerDown(p: ToolPointer, engine: CanvasEngine) {
    if (!isPrimaryPress(p.event)) return;
    placeMagnet(engine, p.scene);
  },
});

