import { Circle, FabricImage, Group, IText, Path, Polygon, filters, type FabricObject } from 'fabric';
import type { CanvasEngine, DrawingStyle } from '../engine/canvas-engine';
import { isColorToken, tokenColor, type ColorToken } from '../document/colors';
import { driftpadFields } from '../document/properties';
import type { BrushKind } from '../brushes';
import { MIXED, commonValue, normalizeColor } from './colors';
import { isFlowTool, isShapeTool, storeBrushKind, toolState } from './tool-state';
import { paintOrNone } from './style-values';
import { widenOutlinePolygon } from './stroke-geometry';

export const MIN_WIDTH = 1;
export const MAX_WIDTH = 80;

/** The width field's rule: 1..80, an empty or invalid entry becomes 1. */
export function clampWidth(value: unknown): number {
  const n = typeof value === 'number' ? value : Number.parseFloat(String(value));
  if (!Number.isFinite(n)) return MIN_WIDTH;
  return Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, Math.round(n)));
}

// ---- what the selection is made of -------------------------------------------

const isNode = (o: FabricObject) => typeof driftpadFields(o).driftpadNode === 'string';
const isConnector = (o: FabricObject) => !!driftpadFields(o).driftpadConnection;
const isConnectorLabel = (o: FabricObject) => typeof driftpadFields(o).driftpadConnectionLabel === 'string';

/** The object that carries a shape's or node's outline and fill. */
export function bodyOf(object: FabricObject): FabricObject {
  return isNode(object) && object instanceof Group ? object.getObjects()[0] ?? object : object;
}

/** A shape with a body: not a connector, and not a group unless it is a node. */
export function isBodiedShape(engine: CanvasEngine, object: FabricObject): boolean {
  if (engine.objectKind(object) !== 'shape' || isConnector(object)) return false;
  return !(object instanceof Group) || isNode(object);
}

function flowToolActive(engine: CanvasEngine): boolean {
  return isFlowTool(engine.tool);
}

/** One undo step around changing a list of objects; nothing when it is empty. */
function editEach(engine: CanvasEngine, targets: FabricObject[], change: (o: FabricObject) => void): boolean {
  if (targets.length === 0) return false;
  engine.snapshot();
  for (const target of targets) {
    change(target);
    target.set('dirty', true);
    target.setCoords();
  }
  engine.commit();
  return true;
}

// ---- colour -----------------------------------------------------------------

export interface OutlineValue {
  /** Lowercase hex, the empty string for none, or "mixed". */
  color: string;
  token: ColorToken | null;
}

function outlineContextApplies(engine: CanvasEngine): boolean {
  const selected = engine.selectedObjects();
  if (selected.length === 0) return flowToolActive(engine) || isShapeTool(engine.tool);
  return selected.every((o) => isBodiedShape(engine, o));
}

/** The outline the colour group edits, or null when the colour group edits a colour. */
export function elementOutline(engine: CanvasEngine): OutlineValue | null {
  if (!outlineContextApplies(engine)) return null;
  const state = toolState(engine);
  const selected = engine.selectedObjects();
  if (selected.length === 0) {
    if (flowToolActive(engine) && state.flowStyle.stroke !== undefined) return { color: state.flowStyle.stroke, token: null };
    if (state.outlineHidden) return { color: '', token: null };
    return { color: engine.style.color, token: isColorToken(engine.style.colorToken) ? engine.style.colorToken : null };
  }
  const strokes = selected.map((o) => normalizeColor(bodyOf(o).stroke as string | null) ?? '');
  const tokens = selected.map((o) => String(driftpadFields(o).driftpadColorToken ?? ''));
  const token = commonValue(tokens);
  return { color: commonValue(strokes) ?? '', token: isColorToken(token) ? token : null };
}

function applyColorByKind(engine: CanvasEngine, object: FabricObject, color: string): void {
  switch (engine.objectKind(object)) {
    case 'text':
      object.set('fill', color);
      return;
    case 'stroke': {
      driftpadFields(object).driftpadColor = color;
      if (object instanceof FabricImage) {
        object.filters = [...object.filters.filter((f) => !(f instanceof filters.BlendColor)),
          new filters.BlendColor({ color, mode: 'tint', alpha: 1 })];
        object.applyFilters();
      } else if (!object.stroke || object.strokeWidth === 0) {
        object.set('fill', color);
      } else {
        object.set('stroke', color);
      }
      return;
    }
    case 'shape': {
      const body = bodyOf(object);
      body.set('stroke', color);
      if (body !== object) delete driftpadFields(body).driftpadColorToken;
      return;
    }
    default:
  }
}

/**
 * The colour group's action. In an outline context the colour is the
 * outline ("" hides it); a flowchart tool only keeps it as its override.
 */
export function setColor(engine: CanvasEngine, value: string, token: string | null = null): void {
  const state = toolState(engine);
  const color = normalizeColor(value);
  if (color === null) return;
  let smart: ColorToken | null = isColorToken(token) ? token : null;
  if (outlineContextApplies(engine)) {
    if (flowToolActive(engine) && engine.selectedObjects().length === 0) {
      state.flowStyle.stroke = color;
      state.changed();
      return;
    }
    state.outlineHidden = color === '';
    if (color === '') smart = null;
  } else if (color === '') {
    return;
  }
  if (color !== '') {
    engine.style.color = color;
    engine.style.colorToken = smart;
  }
  const targets = engine.selectedObjects().filter((o) => engine.objectKind(o) !== 'magnet');
  editEach(engine, targets, (object) => {
    driftpadFields(object).driftpadColorToken = smart;
    applyColorByKind(engine, object, color);
  });
  state.changed();
}

export function setSmartColor(engine: CanvasEngine, token: ColorToken): void {
  setColor(engine, tokenColor(token, engine.colorContext), token);
}

export function setOutlineColor(engine: CanvasEngine, value: string): void {
  setColor(engine, value, null);
}

/** Keeps a smart current colour in step with the palette. */
export function followPalette(engine: CanvasEngine): void {
  const token = engine.style.colorToken;
  if (isColorToken(token)) engine.style.color = tokenColor(token, engine.colorContext);
  toolState(engine).changed();
}

// ---- fill and highlight ------------------------------------------------------

export interface BackgroundValue {
  /** "fill" for shape fills, "textBg" for text highlights. */
  role: 'fill' | 'textBg';
  /** Lowercase hex, "" for none, or "mixed". */
  color: string;
}

function backgroundTargets(engine: CanvasEngine): { texts: FabricObject[]; shapes: FabricObject[] } {
  const selected = engine.selectedObjects();
  return {
    texts: selected.filter((o) => engine.objectKind(o) === 'text' && !isConnectorLabel(o)),
    shapes: selected.filter((o) => isBodiedShape(engine, o)),
  };
}

const colorOf = (value: unknown) => (typeof value === 'string' ? normalizeColor(value) ?? value : '');

export function elementBackground(engine: CanvasEngine): BackgroundValue | null {
  const selected = engine.selectedObjects();
  const state = toolState(engine);
  if (selected.length === 0) {
    if (engine.tool === 'text') return { role: 'textBg', color: colorOf(engine.style.textBackgroundColor) };
    if (flowToolActive(engine)) return { role: 'fill', color: colorOf(state.flowStyle.fill ?? engine.style.fill) };
    if (isShapeTool(engine.tool)) return { role: 'fill', color: colorOf(engine.style.fill) };
    return null;
  }
  const { texts, shapes } = backgroundTargets(engine);
  const values = [
    ...texts.map((o) => colorOf((o as IText).textBackgroundColor)),
    ...shapes.map((o) => colorOf(bodyOf(o).fill)),
  ];
  const color = commonValue(values);
  if (color === null) return null;
  return { role: shapes.length > 0 ? 'fill' : 'textBg', color };
}

/** The current fill for new shapes ("transparent" for none). */
export function setFill(engine: CanvasEngine, value: string): void {
  const color = normalizeColor(value);
  if (color === null) return;
  engine.style.fill = color || 'transparent';
  toolState(engine).changed();
}

export function setElementBackground(engine: CanvasEngine, value: string): void {
  const color = normalizeColor(value);
  if (color === null) return;
  const state = toolState(engine);
  const selected = engine.selectedObjects();
  if (selected.length === 0) {
    if (engine.tool === 'text') engine.style.textBackgroundColor = color;
    else if (flowToolActive(engine)) state.flowStyle.fill = color;
    else engine.style.fill = color || 'transparent';
    state.changed();
    return;
  }
  const { texts, shapes } = backgroundTargets(engine);
  if (shapes.length > 0) engine.style.fill = color || 'transparent';
  if (texts.length > 0) engine.style.textBackgroundColor = color;
  const targets = [
    ...texts.filter((o) => colorOf((o as IText).textBackgroundColor) !== color),
    ...shapes.filter((o) => colorOf(bodyOf(o).fill) !== color || isColorToken(driftpadFields(bodyOf(o)).driftpadFillToken)
      || isColorToken(driftpadFields(o).driftpadFillToken)),
  ];
  editEach(engine, targets, (object) => {
    if (engine.objectKind(object) === 'text') {
      object.set('textBackgroundColor', color);
      return;
    }
    const body = bodyOf(object);
    body.set('fill', color);
    for (const holder of [object, body]) {
      delete driftpadFields(holder).driftpadFillToken;
      delete driftpadFields(holder).driftpadFillStrength;
    }
  });
  state.changed();
}

// ---- width -------------------------------------------------------------------

function widenStroke(object: FabricObject, width: number): void {
  const fields = driftpadFields(object);
  if (object instanceof FabricImage) return;
  if (object instanceof Circle && object.strokeWidth === 0) {
    object.set('radius', width / 2);
  } else if (object instanceof Polygon && object.strokeWidth === 0) {
    if (object.points.length < 4) return;
    const center = object.getRelativeCenterPoint();
    const points = widenOutlinePolygon(object.points, fields.driftpadBaseWidth, width);
    const next = new Polygon(points);
    object.set({ points, width: next.width, height: next.height, pathOffset: next.pathOffset });
    object.setPositionByOrigin(center, 'center', 'center');
  } else if (object instanceof Path && (!object.stroke || object.strokeWidth === 0)) {
    // A fountain outline is a filled shape: its width is drawn into the outline.
    return;
  } else {
    object.set('strokeWidth', width);
  }
  fields.driftpadBaseWidth = width;
}

/** Current width and, with a selection, the selection's outline and stroke widths. */
export function setWidth(engine: CanvasEngine, value: number): void {
  const width = clampWidth(value);
  const state = toolState(engine);
  if (flowToolActive(engine) && engine.selectedObjects().length === 0) {
    state.flowStyle.strokeWidth = width;
    state.changed();
    return;
  }
  engine.style.width = width;
  const targets = engine.selectedObjects().filter((o) => {
    const kind = engine.objectKind(o);
    return isBodiedShape(engine, o) || (kind === 'stroke' && !(o instanceof FabricImage));
  });
  editEach(engine, targets, (object) => {
    if (engine.objectKind(object) === 'stroke') return widenStroke(object, width);
    const body = bodyOf(object);
    const center = body.getRelativeCenterPoint();
    body.set('strokeWidth', width);
    driftpadFields(body).driftpadBaseWidth = width;
    body.setPositionByOrigin(center, 'center', 'center');
    if (object instanceof Group && body !== object) object.triggerLayout();
  });
  state.changed();
}

// ---- text --------------------------------------------------------------------

export type TextStyle = Pick<DrawingStyle,
  'fontFamily' | 'fontSize' | 'fontWeight' | 'fontStyle' | 'underline' | 'lineHeight' | 'textAlign' | 'textBackgroundColor'>;

const TEXT_FIELDS: readonly (keyof TextStyle)[] = [
  'fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'underline', 'lineHeight', 'textAlign', 'textBackgroundColor',
];

export function setTextStyle(engine: CanvasEngine, patch: Partial<TextStyle>): void {
  const changes: Partial<TextStyle> = {};
  for (const key of TEXT_FIELDS) {
    if (patch[key] !== undefined) (changes as Record<string, unknown>)[key] = patch[key];
  }
  if (changes.textBackgroundColor !== undefined) changes.textBackgroundColor = paintOrNone(normalizeColor(changes.textBackgroundColor) ?? '');
  Object.assign(engine.style, changes);
  const texts = engine.selectedObjects().filter((o) => engine.objectKind(o) === 'text');
  editEach(engine, texts, (text) => {
    text.set(changes);
    (text as IText).initDimensions?.();
  });
  toolState(engine).changed();
}

// ---- node text -----------------------------------------------------------------

export function setShapeTextColor(engine: CanvasEngine, value: string): void {
  const color = normalizeColor(value);
  if (color === null) return;
  const state = toolState(engine);
  if (flowToolActive(engine) && engine.selectedObjects().length === 0) {
    state.flowStyle.textColor = color;
    state.changed();
    return;
  }
  const targets = engine.selectedObjects().filter((o) => isNode(o) || isConnector(o));
  editEach(engine, targets, (object) => {
    if (isConnector(object)) {
      const connection = driftpadFields(object).driftpadConnection!;
      driftpadFields(object).driftpadConnection = { ...connection, titleColor: color };
      return;
    }
    const label = (object as Group).getObjects()[1];
    if (!label) return;
    label.set('fill', color);
    delete driftpadFields(label).driftpadColorToken;
  });
  state.changed();
}

/** The common label or title colour of the selected nodes and connectors. */
export function shapeTextColor(engine: CanvasEngine): string | null {
  const state = toolState(engine);
  const selected = engine.selectedObjects();
  if (selected.length === 0) return flowToolActive(engine) ? state.flowStyle.textColor ?? '' : null;
  const values = selected.filter((o) => isNode(o) || isConnector(o)).map((o) =>
    isConnector(o) ? colorOf(driftpadFields(o).driftpadConnection?.titleColor) : colorOf((o as Group).getObjects()[1]?.fill));
  return commonValue(values);
}

// ---- brush ----------------------------------------------------------------------

export function setBrushKind(engine: CanvasEngine, kind: BrushKind): void {
  engine.style.brushKind = kind;
  storeBrushKind(kind);
  toolState(engine).changed();
}

export { MIXED };
