import { RecordError } from './record-error';
import { isDrawableType, isFilterType, isGradientType, isPaintType, isRevivable, isShadowType } from './classes';
import { isRecord, type Rec } from './json-record';


const NUMERIC_FIELDS = [
  'left', 'top', 'width', 'height', 'scaleX', 'scaleY', 'angle', 'skewX', 'skewY',
  'strokeWidth', 'radius', 'rx', 'ry', 'fontSize', 'charSpacing',
] as const;
const NODE_SHAPES = ['rectangle', 'diamond', 'ellipse', 'circle'];

const isFinitePoint = (v: unknown): boolean => isRecord(v) && Number.isFinite(v.x) && Number.isFinite(v.y);
const typeIs = (record: Rec, type: string): boolean =>
  typeof record.type === 'string' && record.type.toLowerCase() === type;

function coerceGeometry(record: Rec): boolean {
  let changed = false;
  for (const field of NUMERIC_FIELDS) {
    const value = record[field];
    if (value === undefined || (typeof value === 'number' && Number.isFinite(value))) continue;
    // The library takes null for a number and fails later, on the canvas;
    // the default stands in, and the read is partial.
    if (value === null) {
      delete record[field];
      changed = true;
      continue;
    }
    const number = typeof value === 'string' && value.trim() !== '' ? Number(value) : Number.NaN;
    if (!Number.isFinite(number)) throw new RecordError('Invalid object geometry');
    record[field] = number;
    changed = true;
  }
  return changed;
}

function keepsNode(record: Rec): boolean {
  const objects = record.objects;
  return typeIs(record, 'group')
    && typeof record.driftpadNode === 'string' && NODE_SHAPES.includes(record.driftpadNode)
    && Array.isArray(objects) && objects.length >= 2
    && isRecord(objects[1]) && typeIs(objects[1], 'textbox');
}

function validMindTopic(value: unknown): boolean {
  return isRecord(value)
    && (value.parentId === null || typeof value.parentId === 'string')
    && Number.isSafeInteger(value.order) && (value.order as number) >= 0;
}

const isPointList = (v: unknown): v is unknown[] => Array.isArray(v) && v.length > 0 && v.every(isFinitePoint);

function sanitizeEndpoint(end: Rec): boolean {
  if (!('nodeId' in end)) return false;
  const anchor = end.anchor;
  const validAnchor = anchor === undefined
    || (Number.isInteger(anchor) && (anchor as number) >= 0 && (anchor as number) <= 3);
  if (typeof end.nodeId === 'string' && validAnchor) return false;
  delete end.nodeId;
  delete end.anchor;
  return true;
}

function sanitizeConnection(record: Rec): boolean {
  const connection = record.driftpadConnection;
  if (!typeIs(record, 'path') || !isRecord(connection)
    || !isFinitePoint(connection.start) || !isFinitePoint(connection.end)) {
    delete record.driftpadConnection;
    return true;
  }
  let changed = false;
  if (typeof connection.arrow !== 'boolean') {
    connection.arrow = false;
    changed = true;
  }
  changed = sanitizeEndpoint(connection.start as Rec) || changed;
  changed = sanitizeEndpoint(connection.end as Rec) || changed;
  for (const key of ['title', 'titleColor'] as const) {
    if (key in connection && typeof connection[key] !== 'string') {
      delete connection[key];
      changed = true;
    }
  }
  if ('route' in connection && !isPointList(connection.route)) {
    delete connection.route;
    changed = true;
  }
  if ('geometry' in connection && (!isPointList(connection.geometry) || (connection.geometry as unknown[]).length !== 2)) {
    delete connection.geometry;
    changed = true;
  }
  return changed;
}

const typeOf = (value: unknown): unknown => (isRecord(value) ? value.type : undefined);

const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const GRADIENT_COORDS = ['x1', 'y1', 'x2', 'y2', 'r1', 'r2'];
const isColor = (v: unknown): boolean =>
  typeof v === 'string' && (typeof CSS === 'undefined' || CSS.supports('color', v));

/**
 * A gradient the canvas can build: the library hands its coordinates and stops
 * to the canvas unchecked, which throws on every frame that draws it.
 */
function isDrawableGradient(paint: Rec): boolean {
  const { coords, colorStops, gradientTransform, offsetX, offsetY } = paint;
  if (coords !== undefined) {
    if (!isRecord(coords)) return false;
    for (const key of GRADIENT_COORDS) {
      const value = coords[key];
      if (value !== undefined && !isFiniteNumber(value)) return false;
      if ((key === 'r1' || key === 'r2') && (value as number) < 0) return false;
    }
  }
  if (colorStops !== undefined && !(Array.isArray(colorStops) && colorStops.every((stop) =>
    isRecord(stop) && isFiniteNumber(stop.offset) && stop.offset >= 0 && stop.offset <= 1 && isColor(stop.color)))) {
    return false;
  }
  if (gradientTransform !== undefined && gradientTransform !== null
    && !(Array.isArray(gradientTransform) && gradientTransform.length === 6 && gradientTransform.every(isFiniteNumber))) {
    return false;
  }
  return [offsetX, offsetY].every((value) => value === undefined || isFiniteNumber(value));
}

/** A canvas colour: a plain colour text, a pattern, or a gradient the canvas can build. */
export function isCanvasPaint(value: unknown): boolean {
  if (typeof value === 'string') return true;
  return isRecord(value) && isPaintType(value.type) && (!isGradientType(value.type) || isDrawableGradient(value));
}

/**
 * Values the library writes out or draws without looking: a bad one would
 * throw on every save or every frame. Returns whether anything was repaired.
 */
function checkWrittenValues(record: Rec): boolean {
  if ((typeIs(record, 'polygon') || typeIs(record, 'polyline'))
    && record.points !== undefined && !(Array.isArray(record.points) && record.points.every(isFinitePoint))) {
    throw new RecordError('Invalid object geometry');
  }
  // The canvas refuses to trace an arc of negative radius.
  const negative = (key: string): boolean => (record[key] as number) < 0;
  if ((typeIs(record, 'circle') && negative('radius')) || (typeIs(record, 'ellipse') && (negative('rx') || negative('ry')))) {
    throw new RecordError('Invalid object geometry');
  }
  for (const key of ['fill', 'stroke'] as const) {
    const paint = record[key];
    if (isRecord(paint) && isGradientType(paint.type) && !isDrawableGradient(paint)) throw new RecordError('Invalid object');
  }
  const dashes = record.strokeDashArray;
  if (dashes !== undefined && dashes !== null && !(Array.isArray(dashes) && dashes.every((d) => typeof d === 'number'))) {
    // A dash pattern has an obvious stand-in: a solid line.
    delete record.strokeDashArray;
    return true;
  }
  return false;
}

/**
 * Refuses a record whose own class, or the class of a value the library would
 * revive inside it, does not belong where it stands.
 */
function checkClasses(record: Rec): void {
  if (!isDrawableType(record.type)) throw new RecordError('Object unavailable');
  for (const [key, value] of Object.entries(record)) {
    if (value === null || value === undefined) continue;
    switch (key) {
      case 'clipPath':
        if (!isDrawableType(typeOf(value))) throw new RecordError('Invalid object');
        break;
      case 'fill':
      case 'stroke':
        if (typeof value !== 'string' && !isPaintType(typeOf(value))) throw new RecordError('Invalid object');
        break;
      case 'shadow':
        if (typeof value !== 'string' && !(isRecord(value) && (value.type === undefined || isShadowType(value.type)))) {
          throw new RecordError('Invalid object');
        }
        break;
      case 'objects':
        if (!Array.isArray(value)) throw new RecordError('Invalid object');
        break;
      case 'filters':
        if (!Array.isArray(value) || !value.every((filter) => isFilterType(typeOf(filter)))) throw new RecordError('Invalid object');
        break;
      case 'path':
        // A path's commands, or the curve a text follows.
        if (!Array.isArray(value) && !isDrawableType(typeOf(value))) throw new RecordError('Invalid object');
        break;
      case 'layoutManager':
        break;
      default:
        if (isRevivable(typeOf(value))) throw new RecordError('Invalid object');
    }
  }
}

/**
 * Repairs one version 3/4 record in place (children and clip shape too).
 * Returns whether anything changed; throws a RecordError when the record
 * cannot be kept.
 */
export function sanitizeRecord(record: Rec): boolean {
  checkClasses(record);
  let changed = coerceGeometry(record);
  changed = checkWrittenValues(record) || changed;
  if ('driftpadNode' in record && !keepsNode(record)) {
    delete record.driftpadNode;
    changed = true;
  }
  if ('driftpadMindTopic' in record && !('driftpadNode' in record && validMindTopic(record.driftpadMindTopic))) {
    delete record.driftpadMindTopic;
    changed = true;
  }
  if (record.driftpadConnection !== undefined && record.driftpadConnection !== null) {
    changed = sanitizeConnection(record) || changed;
  }
  if ('driftpadConnectionLabel' in record && typeof record.driftpadConnectionLabel !== 'string') {
    delete record.driftpadConnectionLabel;
    changed = true;
  }
  if (Array.isArray(record.objects)) {
    for (const child of record.objects) {
      if (!isRecord(child)) throw new RecordError('Invalid object');
      changed = sanitizeRecord(child) || changed;
    }
  }
  if (isRecord(record.clipPath)) changed = sanitizeRecord(record.clipPath) || changed;
  if (isRecord(record.path)) changed = sanitizeRecord(record.path) || changed;
  return changed;
}
