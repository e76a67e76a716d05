import { RecordError } from './record-error';
import { isRecord, type Rec } from './json-record';

// Versions 1 and 2 stored plain strokes, shapes and images. They convert to
// records of today's format; images still need loading, so they come back as
// a record plus the size to scale to once the bitmap is known.

interface Point { x: number; y: number; pressure?: number }

export interface LegacyConversion {
  record: Rec;
  /** For images: the scene size the loaded bitmap is scaled to. */
  fitTo?: { width: number; height: number };
}

const isPoint = (v: unknown): v is Point => isRecord(v) && Number.isFinite(v.x) && Number.isFinite(v.y);

function withIdentity(item: Rec, record: Rec): Rec {
  // A malformed id is replaced by the identity pass after revival.
  if (typeof item.id === 'string') record.driftpadId = item.id;
  return record;
}

const roundLine = { strokeLineCap: 'round', strokeLineJoin: 'round' } as const;

function stroke(item: Rec, version: 1 | 2): Rec {
  const points = item.points;
  if (!Array.isArray(points) || points.length === 0 || !points.every(isPoint) || !Number.isFinite(item.width)) {
    throw new RecordError('Invalid stroke');
  }
  const eraser = item.tool === 'eraser';
  const path: (string | number)[][] = [['M', points[0].x, points[0].y]];
  for (let i = 1; i < points.length; i++) {
    const prev = points[i - 1];
    const cur = points[i];
    path.push(['Q', prev.x, prev.y, (prev.x + cur.x) / 2, (prev.y + cur.y) / 2]);
  }
  const last = points[points.length - 1];
  if (version === 1) path.push(['L', last.x, last.y]);
  let factor = 1;
  if (eraser) factor = 1.8;
  else if (version === 1) factor = 0.8 + 0.4 * (Number.isFinite(last.pressure) ? (last.pressure as number) : 0.5);
  const width = (item.width as number) * factor;
  return {
    type: 'Path', path, stroke: typeof item.color === 'string' ? item.color : '#000000', strokeWidth: width, fill: '',
    ...roundLine, globalCompositeOperation: eraser ? 'destination-out' : 'source-over',
    driftpadKind: 'stroke', driftpadBaseWidth: width,
  };
}

function regularPoints(cx: number, cy: number, radius: number, count: number, inner: number | null): Point[] {
  const points: Point[] = [];
  for (let i = 0; i < count; i++) {
    const angle = -Math.PI / 2 + (i * 2 * Math.PI) / count;
    const r = inner !== null && i % 2 === 1 ? radius * inner : radius;
    points.push({ x: cx + r * Math.cos(angle), y: cy + r * Math.sin(angle) });
  }
  return points;
}

function shape(item: Rec): Rec {
  const { start, end, width } = item;
  if (!isPoint(start) || !isPoint(end) || !Number.isFinite(width)) throw new RecordError('Invalid shape');
  const strokeWidth = width as number;
  const x = Math.min(start.x, end.x);
  const y = Math.min(start.y, end.y);
  const w = Math.abs(end.x - start.x);
  const h = Math.abs(end.y - start.y);
  const paint = {
    stroke: typeof item.color === 'string' ? item.color : '#000000', strokeWidth, fill: '', ...roundLine,
    driftpadKind: 'shape',
  };
  const corner = { originX: 'left', originY: 'top', left: x - strokeWidth / 2, top: y - strokeWidth / 2 };
  switch (item.shape) {
    case 'rectangle':
      return { type: 'Rect', ...corner, width: w, height: h, rx: 0, ry: 0, ...paint };
    case 'ellipse':
      return { type: 'Ellipse', ...corner, rx: w / 2, ry: h / 2, ...paint };
    case 'polygon':
    case 'star': {
      const star = item.shape === 'star';
      const points = regularPoints(x + w / 2, y + h / 2, Math.max(w, h) / 2, star ? 10 : 6, star ? 0.46 : null);
      return { type: 'Polygon', points, ...paint };
    }
    default:
      throw new RecordError('Unknown shape');
  }
}

function image(item: Rec): LegacyConversion {
  const { src, x, y, width, height } = item;
  if (typeof src !== 'string' || !Number.isFinite(x) || !Number.isFinite(y)
    || !(Number.isFinite(width) && (width as number) > 0) || !(Number.isFinite(height) && (height as number) > 0)) {
    throw new RecordError('Invalid image');
  }
  return {
    record: { type: 'Image', src, originX: 'left', originY: 'top', left: x, top: y, driftpadKind: 'image' },
    fitTo: { width: width as number, height: height as number },
  };
}

export function convertLegacyItem(item: Rec, version: 1 | 2): LegacyConversion {
  if (version === 1) return { record: withIdentity(item, stroke(item, 1)) };
  switch (item.kind) {
    case 'stroke':
      return { record: withIdentity(item, stroke(item, 2)) };
    case 'shape':
      return { record: withIdentity(item, shape(item)) };
    case 'image': {
      const converted = image(item);
      withIdentity(item, converted.record);
      return converted;
    }
    default:
      throw new RecordError('Unknown item');
  }
}
