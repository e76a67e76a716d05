/**
 * The items of `canvas_add_elements`: every item is read into a plain
 * description first, so a bad item refuses the whole call before the canvas
 * is touched; only then are the objects made.
 */
import { Circle, Ellipse, IText, Path, Polygon, Rect, type FabricObject } from 'fabric';
import type { CanvasEngine } from '../engine/canvas-engine';
import { createConnector, indexNodes } from '../diagrams/connectors';
import { ArgumentError, booleanAt, isRecord, nonBlank, numberAt, paintAt, textAt } from './args';

export const ELEMENT_TYPES = ['rectangle', 'ellipse', 'circle', 'diamond', 'text', 'line', 'arrow', 'path'] as const;
export type ElementType = (typeof ELEMENT_TYPES)[number];

interface Common { stroke: string; fill: string; strokeWidth: number; dashed: boolean }
type Point = { x: number; y: number };

export type ElementSpec =
  | (Common & { type: 'rectangle' | 'ellipse' | 'diamond'; left: number; top: number; width: number; height: number })
  | (Common & { type: 'circle'; left: number; top: number; radius: number })
  | (Common & { type: 'text'; left: number; top: number; text: string; color: string; fontSize: number })
  | (Common & { type: 'line' | 'arrow'; start: Point; end: Point; label?: string })
  | (Common & { type: 'path'; points: Point[] });

/** The engine's style the defaults come from. */
export interface StyleDefaults { color: string; width: number; fontSize: number }

const or = (value: number | undefined, fallback: number) => (value === undefined || value === 0 ? fallback : value);

/** Reads one item; throws the Part's text or one naming the member. */
export function readElement(item: unknown, index: number, style: StyleDefaults): ElementSpec {
  const at = (name: string) => `elements[${index}].${name}`;
  const raw = isRecord(item) ? item : {};
  const type = typeof raw.type === 'string' ? raw.type : '';
  if (!(ELEMENT_TYPES as readonly string[]).includes(type)) throw new ArgumentError(`不支持的元素类型: ${type}`);
  const num = (name: string) => numberAt(raw[name], at(name));
  const left = num('left') ?? 100;
  const top = num('top') ?? 100;
  const stroke = paintAt(raw.stroke, at('stroke')) ?? style.color;
  const common: Common = {
    stroke,
    fill: paintAt(raw.fill, at('fill')) ?? '',
    strokeWidth: num('strokeWidth') ?? (style.width || 3),
    dashed: booleanAt(raw.dashed, at('dashed')) === true,
  };
  if (common.strokeWidth < 0) throw new ArgumentError(`${at('strokeWidth')} 不能为负数`);
  switch (type as ElementType) {
    case 'rectangle':
    case 'ellipse':
      return { ...common, type: type as 'rectangle', left, top, width: Math.max(4, or(num('width'), 160)), height: Math.max(4, or(num('height'), 100)) };
    case 'diamond':
      return { ...common, type: 'diamond', left, top, width: Math.max(4, or(num('width'), 140)), height: Math.max(4, or(num('height'), 100)) };
    case 'circle': {
      const radius = num('radius') ?? or(num('width'), 100) / 2;
      return { ...common, type: 'circle', left, top, radius: Math.max(2, radius) };
    }
    case 'text': {
      const fill = textAt(raw.fill, at('fill'));
      return {
        ...common, type: 'text', left, top,
        text: textAt(raw.text, at('text')) || '文字',
        color: fill ? fill : stroke,
        fontSize: Math.max(1, or(num('fontSize'), style.fontSize || 28)),
      };
    }
    case 'line':
    case 'arrow': {
      const x1 = num('x1') ?? left;
      const y1 = num('y1') ?? top;
      const label = nonBlank(textAt(raw.label, at('label')));
      return { ...common, type: type as 'line', start: { x: x1, y: y1 }, end: { x: num('x2') ?? x1 + 180, y: num('y2') ?? y1 }, ...(label ? { label } : {}) };
    }
    case 'path': {
      const points = raw.points;
      if (!Array.isArray(points) || points.length < 2) throw new ArgumentError('path 元素至少需要 2 个坐标点 points');
      return {
        ...common, type: 'path',
        points: points.map((p, j) => {
          const where = `${at('points')}[${j}]`;
          if (!isRecord(p)) throw new ArgumentError(`${where} 必须是含 x、y 的对象`);
          const x = numberAt(p.x, `${where}.x`);
          const y = numberAt(p.y, `${where}.y`);
          if (x === undefined || y === undefined) throw new ArgumentError(`${where} 必须是含 x、y 的对象`);
          return { x, y };
        }),
      };
    }
  }
}

const DASH = [12, 8];

/** Path data through the points: each number in its shortest form, single spaces. */
export function pathData(points: readonly Point[]): string {
  return points.map((p, i) => `${i === 0 ? 'M' : 'L'} ${p.x} ${p.y}`).join(' ');
}

function diamondPoints(w: number, h: number): Point[] {
  return [{ x: w / 2, y: 0 }, { x: w, y: h / 2 }, { x: w / 2, y: h }, { x: 0, y: h / 2 }];
}

/** Makes the object an item describes. */
export function buildElement(spec: ElementSpec, engine: CanvasEngine): FabricObject {
  const dash = spec.dashed ? { strokeDashArray: [...DASH] } : {};
  const shape = {
    originX: 'left' as const, originY: 'top' as const, stroke: spec.stroke, strokeWidth: spec.strokeWidth, fill: spec.fill,
    strokeLineJoin: 'round' as const, driftpadKind: 'shape', ...dash,
  };
  switch (spec.type) {
    case 'rectangle':
      return new Rect({ ...shape, left: spec.left, top: spec.top, width: spec.width, height: spec.height });
    case 'ellipse':
      return new Ellipse({ ...shape, left: spec.left, top: spec.top, rx: spec.width / 2, ry: spec.height / 2 });
    case 'diamond':
      return new Polygon(diamondPoints(spec.width, spec.height), { ...shape, left: spec.left, top: spec.top });
    case 'circle':
      return new Circle({ ...shape, left: spec.left, top: spec.top, radius: spec.radius });
    case 'text':
      return new IText(spec.text, {
        left: spec.left, top: spec.top, originX: 'center', originY: 'center', editable: true,
        fill: spec.color, fontSize: spec.fontSize, fontFamily: engine.style.fontFamily, driftpadKind: 'text',
      });
    case 'line':
    case 'arrow':
      // Two free ends: a straight segment, whatever the nodes around.
      return createConnector(spec.start, spec.end, {
        arrow: spec.type === 'arrow', color: spec.stroke, width: spec.strokeWidth, ...(spec.label ? { title: spec.label } : {}),
      }, indexNodes([]));
    case 'path':
      return new Path(pathData(spec.points), {
        stroke: spec.stroke, strokeWidth: spec.strokeWidth, fill: '', strokeLineCap: 'round', strokeLineJoin: 'round',
        driftpadKind: 'stroke', driftpadBrushKind: 'normal', driftpadColor: spec.stroke, driftpadBaseWidth: spec.strokeWidth, ...dash,
      });
  }
}
