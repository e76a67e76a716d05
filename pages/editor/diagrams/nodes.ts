/**
 * Flowchart nodes: a group of a body and a centred label, the label fitted
 * to the body, corner handles only.
 */
import { Ellipse, Group, Polygon, Rect, Shadow, Textbox, type FabricObject } from 'fabric';
import { mixedFill, tokenColor, type ColorToken } from '../document/colors';
import { newIdentity } from '../document/identity';
import { fitNodeLabel } from './label-fit';
import { nodeBody, nodeLabel, type NodeGroup } from './model';
import type { NodeShape } from './routing';

export const NODE_FONT_FAMILY = '-apple-system, BlinkMacSystemFont, "SF Pro Text", "PingFang SC", system-ui, sans-serif';
export const NODE_STROKE = '#3f474d';
export const NODE_TEXT = '#18181b';

export const NODE_DEFAULTS: Record<NodeShape, { width: number; height: number; fill: string }> = {
  rectangle: { width: 164, height: 64, fill: '#ffffff' },
  diamond: { width: 156, height: 100, fill: '#fdf8ec' },
  circle: { width: 72, height: 72, fill: '#f2f7f4' },
  ellipse: { width: 148, height: 58, fill: '#f2f7f4' },
};

export interface NodeStyle {
  stroke: string;
  strokeWidth: number;
  fill: string;
  textColor: string;
  /** The group's colour token (outline). */
  colorToken?: string | null;
  fillToken?: string;
  fillStrength?: number;
  labelToken?: string;
}

export function defaultNodeStyle(shape: NodeShape): NodeStyle {
  return { stroke: NODE_STROKE, strokeWidth: 1.5, fill: NODE_DEFAULTS[shape].fill, textColor: NODE_TEXT };
}

/** A styled node's colours: from the light palette on the default paper; the page re-derives them for its context. */
export function styledNodeStyle(token: ColorToken, strength = 0.14): NodeStyle {
  const light = { appearance: 'light' as const, background: 'paper' };
  return {
    stroke: tokenColor(token, light), strokeWidth: 1.5, fill: mixedFill(token, strength, light),
    textColor: tokenColor('ink', light), colorToken: token, fillToken: token, fillStrength: strength, labelToken: 'ink',
  };
}

export interface Box { left: number; top: number; width: number; height: number }

/** A body of the shape at `box` (origin left/top), used by the node tools' preview too. */
export function createBody(shape: NodeShape, box: Box, style: NodeStyle): FabricObject {
  // The unstroked box is the node's geometry: anchors sit on it.
  const common = {
    left: box.left - style.strokeWidth / 2, top: box.top - style.strokeWidth / 2, originX: 'left' as const, originY: 'top' as const,
    stroke: style.stroke, strokeWidth: style.strokeWidth, fill: style.fill, strokeLineJoin: 'round' as const,
    shadow: new Shadow({ color: 'rgba(15, 17, 21, 0.08)', blur: 16, offsetX: 0, offsetY: 5 }),
    ...(style.fillToken ? { driftpadFillToken: style.fillToken, driftpadFillStrength: style.fillStrength ?? 1 } : {}),
  };
  const { width: w, height: h } = box;
  if (shape === 'rectangle') return new Rect({ ...common, width: w, height: h, rx: 12, ry: 12 });
  if (shape === 'diamond') return new Polygon(diamondPoints(w, h), common);
  return new Ellipse({ ...common, rx: w / 2, ry: h / 2 });
}

function diamondPoints(w: number, h: number) {
  return [{ x: w / 2, y: 0 }, { x: w, y: h / 2 }, { x: w / 2, y: h }, { x: 0, y: h / 2 }];
}

/** Resizes a body in place (its centre stays), keeping the stroke width. */
export function resizeBody(body: FabricObject, shape: NodeShape, width: number, height: number): void {
  if (shape === 'diamond') {
    const polygon = body as Polygon;
    polygon.points = diamondPoints(width, height);
    polygon.setDimensions();
  } else if (body instanceof Ellipse) {
    body.set({ rx: width / 2, ry: height / 2 });
  } else {
    body.set({ width, height });
  }
  body.set({ scaleX: 1, scaleY: 1 });
}

export function createNode(shape: NodeShape, box: Box, style: NodeStyle, title = ''): NodeGroup {
  const body = createBody(shape, box, style);
  const label = new Textbox(title, {
    left: box.left + box.width / 2, top: box.top + box.height / 2, originX: 'center', originY: 'center',
    width: Math.max(1, box.width * 0.82), fontSize: 15, fontWeight: '600', fontFamily: NODE_FONT_FAMILY,
    fill: style.textColor, textAlign: 'center', splitByGrapheme: true, selectable: false, evented: false,
    ...(style.labelToken ? { driftpadColorToken: style.labelToken } : {}),
  });
  const group = new Group([body, label], {
    originX: 'center', originY: 'center', subTargetCheck: false, interactive: false,
  }) as NodeGroup;
  Object.assign(group, { driftpadId: newIdentity(), driftpadKind: 'shape', driftpadNode: shape }, style.colorToken ? { driftpadColorToken: style.colorToken } : {});
  fitLabel(group);
  applyNodeControls(group);
  return group;
}

/** Corner handles only, no rotation. */
export function applyNodeControls(node: NodeGroup): void {
  node.setControlsVisibility({ mt: false, mb: false, ml: false, mr: false, mtr: false });
  node.set({ lockRotation: true, subTargetCheck: false, interactive: false });
}

/** Fits the label to the body and centres it (after creation, title changes and resizing). */
export function fitLabel(node: NodeGroup): void {
  const body = nodeBody(node);
  const label = nodeLabel(node);
  if (!body || !label) return;
  const fit = fitNodeLabel(label.text ?? '', node.driftpadNode, body.width, body.height, 1, (fontSize, width) => {
    wrapLabel(label, fontSize, width);
    return label.height;
  });
  wrapLabel(label, fit.fontSize, fit.width);
  label.set({ originX: 'center', originY: 'center' });
  const centre = body.getRelativeCenterPoint();
  label.setRelativeXY(centre, 'center', 'center');
  label.setCoords();
  node.dirty = true;
}

/**
 * Breaks a label between words when every word fits the width, else between
 * any two characters (a long word, or a title without spaces such as Chinese).
 */
function wrapLabel(label: Textbox, fontSize: number, width: number): void {
  label.set({ fontSize, width, splitByGrapheme: false });
  label.initDimensions();
  if (label.width > width + 0.5) {
    label.set({ width, splitByGrapheme: true });
    label.initDimensions();
  }
}

/** Takes a node's scale into its body so the label keeps its size. */
export function bakeNodeScale(node: NodeGroup): boolean {
  if (Math.abs(node.scaleX - 1) < 1e-9 && Math.abs(node.scaleY - 1) < 1e-9) return false;
  const body = nodeBody(node);
  if (!body) return false;
  const centre = node.getCenterPoint();
  const width = Math.max(1, body.width * node.scaleX);
  const height = Math.max(1, body.height * node.scaleY);
  node.set({ scaleX: 1, scaleY: 1 });
  resizeBody(body, node.driftpadNode, width, height);
  body.setRelativeXY({ x: 0, y: 0 } as never, 'center', 'center');
  fitLabel(node);
  node.triggerLayout();
  node.setPositionByOrigin(centre, 'center', 'center');
  node.setCoords();
  return true;
}

export function setNodeTitle(node: NodeGroup, title: string): void {
  const label = nodeLabel(node);
  if (!label) return;
  label.set({ text: title });
  fitLabel(node);
}
