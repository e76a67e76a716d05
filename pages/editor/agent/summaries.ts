import type { FabricObject } from 'fabric';
import type { CanvasEngine } from '../engine/canvas-engine';
import { driftpadFields } from '../document/properties';
import { isConnector, isConnectorLabel, isNode, nodeBody, nodeTitle } from '../diagrams/model';
import { titleOf } from '../diagrams/labels';

/** One canvas object as the agent sees it. */
export interface ElementSummary {
  id: string | null;
  kind: string;
  type: string;
  left: number;
  top: number;
  width: number;
  height: number;
  [detail: string]: unknown;
}

const round1 = (v: number) => Math.round(v * 10) / 10;

/** A paint as JSON: gradients and patterns are not text the agent could send back. */
const paint = (value: unknown): string | null => (typeof value === 'string' ? value : null);

export function summarize(engine: CanvasEngine, object: FabricObject): ElementSummary {
  const box = object.getBoundingRect();
  const id = driftpadFields(object).driftpadId;
  const base = {
    id: typeof id === 'string' ? id : null,
    left: round1(box.left), top: round1(box.top), width: round1(box.width), height: round1(box.height),
  };
  if (isNode(object)) {
    const body = nodeBody(object) ?? object;
    return { ...base, kind: 'flow-node', type: `flow-${object.driftpadNode}`, title: nodeTitle(object), stroke: paint(body.stroke), fill: paint(body.fill) };
  }
  // The class name, not the library's older type text ("i-text").
  const type = String((object.constructor as { type?: string }).type ?? object.type).toLowerCase();
  if (isConnector(object)) {
    return { ...base, kind: 'connection', type, title: titleOf(object), stroke: paint(object.stroke), connection: object.driftpadConnection };
  }
  const text = (object as FabricObject & { text?: unknown }).text;
  if (typeof text === 'string') {
    return { ...base, kind: engine.objectKind(object), type, text, fill: paint(object.fill), fontSize: (object as FabricObject & { fontSize?: number }).fontSize };
  }
  return { ...base, kind: engine.objectKind(object), type, stroke: paint(object.stroke), fill: paint(object.fill) };
}

/** Every top-level object but connector labels (they belong to their connector), bottom first. */
export function summarizeAll(engine: CanvasEngine): ElementSummary[] {
  return engine.canvas.getObjects().filter((o) => !isConnectorLabel(o)).map((o) => summarize(engine, o));
}
