/**
 * Connector labels: one text per titled connector, at half its route's
 * length, directly above it in the stacking order.
 */
import { Textbox, type Canvas, type FabricObject } from 'fabric';
import { driftpadFields } from '../document/properties';
import { PALETTES, isColorToken } from '../document/colors';
import { apply, routeMidpoint, type Matrix, type Point } from './routing';
import { connectorLabelWidth } from './label-fit';
import { byIdentity, isConnector, isConnectorLabel, type Connector } from './model';

export function titleOf(connector: Connector): string {
  const title = connector.driftpadConnection.title;
  return typeof title === 'string' ? title : '';
}

function labelColor(connector: Connector): string {
  const c = connector.driftpadConnection;
  if (typeof c.titleColor === 'string' && c.titleColor) return c.titleColor;
  // The label's background is always white: a smart colour is read from the light palette.
  const token = driftpadFields(connector).driftpadColorToken;
  if (isColorToken(token)) return PALETTES.light.colors[token];
  return typeof connector.stroke === 'string' && connector.stroke ? connector.stroke : '#171717';
}

/** Scene midpoint of the route. */
export function labelPoint(connector: Connector): Point {
  const route = connector.driftpadConnection.route;
  const m = connector.calcTransformMatrix() as unknown as Matrix;
  const offset = (connector as unknown as { pathOffset?: Point }).pathOffset ?? { x: 0, y: 0 };
  const points = Array.isArray(route) && route.length > 0 ? route : [connector.driftpadConnection.start, connector.driftpadConnection.end];
  const mid = routeMidpoint(points);
  return apply(m, { x: mid.x - offset.x, y: mid.y - offset.y });
}

function createLabel(connector: Connector): Textbox {
  return new Textbox('', {
    fontFamily: 'Arial', fontSize: 16, textAlign: 'center', splitByGrapheme: true, backgroundColor: '#ffffff', padding: 4,
    originX: 'center', originY: 'center', selectable: false, evented: true, hoverCursor: 'text', lockRotation: true,
    lockScalingX: true, lockScalingY: true, lockMovementX: true, lockMovementY: true, hasControls: false,
    driftpadKind: 'text', driftpadConnectionLabel: connector.driftpadId,
  });
}

function place(label: Textbox, connector: Connector): void {
  const title = titleOf(connector);
  const p = labelPoint(connector);
  if (label.text !== title) label.set({ text: title });
  label.set({ width: connectorLabelWidth(title), fill: labelColor(connector), angle: 0, scaleX: 1, scaleY: 1 });
  label.initDimensions();
  label.setPositionByOrigin(p as never, 'center', 'center');
  label.setCoords();
}

/** Removes orphaned, blank and duplicate labels, adds missing ones, and re-places all. */
export function rebuildLabels(canvas: Canvas): void {
  const objects = canvas.getObjects();
  const byId = byIdentity(objects);
  const labelled = new Map<string, Textbox>();
  const doomed: FabricObject[] = [];
  for (const object of objects) {
    if (!isConnectorLabel(object)) continue;
    const id = driftpadFields(object).driftpadConnectionLabel!;
    const connector = byId.get(id);
    if (!isConnector(connector) || !titleOf(connector).trim() || labelled.has(id) || !(object instanceof Textbox)) {
      doomed.push(object);
      continue;
    }
    labelled.set(id, object);
  }
  if (doomed.length > 0) canvas.remove(...doomed);
  for (const object of canvas.getObjects()) {
    if (!isConnector(object) || !titleOf(object).trim()) continue;
    let label = labelled.get(object.driftpadId);
    if (!label) {
      label = createLabel(object);
      canvas.insertAt(canvas.getObjects().indexOf(object) + 1, label);
    } else {
      label.set({ selectable: false, evented: true, hoverCursor: 'text', hasControls: false, lockMovementX: true, lockMovementY: true });
      const above = canvas.getObjects().indexOf(object) + 1;
      const at = canvas.getObjects().indexOf(label);
      if (at !== above) canvas.moveObjectTo(label, at < above ? above - 1 : above);
    }
    place(label, object);
  }
}

/** Re-places the labels (of `only` those connectors) without touching the stacking order (every drag step). */
export function replaceLabels(canvas: Canvas, only?: ReadonlySet<FabricObject>): void {
  if (only?.size === 0) return;
  // Untitled connectors have no labels: no need to look through the drawing for them.
  if (only && ![...only].some((c) => isConnector(c) && c.driftpadConnection.title !== undefined)) return;
  const objects = canvas.getObjects();
  const byId = byIdentity(objects);
  for (const object of objects) {
    if (!isConnectorLabel(object) || !(object instanceof Textbox)) continue;
    const connector = byId.get(driftpadFields(object).driftpadConnectionLabel!);
    if (isConnector(connector) && (!only || only.has(connector))) place(object, connector);
  }
}
