/**
 * Template previews: small schematic SVG drawings made from the same
 * definitions the builders use, in the palette of the appearance and the
 * template's paper. The paper itself is painted by the card behind them.
 */
import { mixedFill, tokenColor, type ColorContext, type ColorToken } from '../document/colors';
import type { Appearance } from '../document/papers';
import { layoutMindTree } from '../diagrams/mind-tree';
import {
  APPROVAL_FLOW, BOARDS, BOARD_WIDTH, MATH, PRESENTATION, SECTION, SYSTEM_FLOW, boardOf, defaultNodeToken,
  type FlowDef, type Rect4, type Template,
} from './catalogue';
import { SAMPLE_PREVIEW } from './sample-preview';

const VIEW_W = 320;
const VIEW_H = 200;

interface Pen {
  color(token: ColorToken): string;
  tint(token: ColorToken, strength: number): string;
  rtl: boolean;
}

const n = (v: number) => Math.round(v * 10) / 10;

function rect(box: Rect4, attrs: string): string {
  const [x, y, w, h] = box;
  return `<rect x="${n(x)}" y="${n(y)}" width="${n(w)}" height="${n(h)}" ${attrs}/>`;
}

/** A text drawn as a rounded bar, `share` of the room it may take; mirrored in right-to-left layouts. */
function bar(pen: Pen, x: number, y: number, room: number, share: number, height: number, color: string, opacity = 1): string {
  const w = room * share;
  const left = pen.rtl ? x + room - w : x;
  return rect([left, y, w, height], `rx="${n(height / 2)}" fill="${color}" opacity="${opacity}"`);
}

/** Content bounds → the preview's 320 × 200 view with a margin. */
function fitted(bounds: Rect4, body: string, margin = 18): string {
  const [x, y, w, h] = bounds;
  const scale = Math.min((VIEW_W - 2 * margin) / w, (VIEW_H - 2 * margin) / h);
  const dx = (VIEW_W - w * scale) / 2 - x * scale;
  const dy = (VIEW_H - h * scale) / 2 - y * scale;
  return `<g transform="translate(${n(dx)} ${n(dy)}) scale(${Math.round(scale * 10000) / 10000})">${body}</g>`;
}

function board(template: Template, pen: Pen): string {
  const name = boardOf(template)!;
  const parts = [bar(pen, 0, 4, BOARD_WIDTH, 0.32, 26, pen.color('ink'))];
  for (const section of BOARDS[name]) {
    const [x, y, w, h] = section.box;
    const accent = pen.color(section.accent);
    const inner = w - 2 * SECTION.inset;
    parts.push(rect(section.box, `rx="8" fill="none" stroke="${accent}" stroke-width="5" opacity="0.65"`));
    parts.push(bar(pen, x + SECTION.inset, y + SECTION.headingTop + 2, inner, 0.5, 18, accent));
    if (section.sketch) {
      parts.push(rect([x + SECTION.inset, y + SECTION.sketchTop, inner, SECTION.sketchHeight], `rx="8" fill="none" stroke="${accent}" stroke-width="4" opacity="0.65"`));
    }
    if (section.note) {
      const top = y + (section.sketch ? SECTION.noteTopBelowSketch : SECTION.noteTop) + 6;
      const lines = Math.max(1, Math.min(3, Math.floor((h - (top - y) - 8) / 26)));
      for (let i = 0; i < lines; i += 1) parts.push(bar(pen, x + SECTION.inset, top + i * 26, inner, i === lines - 1 ? 0.55 : 0.9, 11, pen.color('ink'), 0.45));
    }
    (section.cards ?? []).forEach((_, i) => {
      const top = y + SECTION.cardTop + SECTION.cardStep * i;
      parts.push(rect([x + SECTION.inset, top, inner, SECTION.cardHeight], `rx="12" fill="${pen.tint(section.accent, 0.14)}" stroke="${accent}" stroke-width="4"`));
      parts.push(bar(pen, x + SECTION.inset + inner * 0.25, top + 23, inner * 0.5, 1, 12, pen.color('ink'), 0.7));
    });
  }
  const bottom = Math.max(...BOARDS[name].map((s) => s.box[1] + s.box[3]));
  return fitted([0, 0, BOARD_WIDTH, bottom], parts.join(''));
}

function shape(kind: string, box: Rect4, attrs: string): string {
  const [x, y, w, h] = box;
  if (kind === 'diamond') return `<polygon points="${n(x + w / 2)},${n(y)} ${n(x + w)},${n(y + h / 2)} ${n(x + w / 2)},${n(y + h)} ${n(x)},${n(y + h / 2)}" ${attrs}/>`;
  if (kind === 'ellipse' || kind === 'circle') return `<ellipse cx="${n(x + w / 2)}" cy="${n(y + h / 2)}" rx="${n(w / 2)}" ry="${n(h / 2)}" ${attrs}/>`;
  return rect(box, `rx="12" ${attrs}`);
}

function anchor(box: Rect4, side: number): [number, number] {
  const [x, y, w, h] = box;
  return [[x + w / 2, y], [x + w, y + h / 2], [x + w / 2, y + h], [x, y + h / 2]][side] as [number, number];
}

const OUT: Record<number, [number, number]> = { 0: [0, -1], 1: [1, 0], 2: [0, 1], 3: [-1, 0] };

function flow(def: FlowDef, pen: Pen): string {
  const boxes = new Map(def.nodes.map((node) => [node.key, node.box]));
  const line = pen.color('graphite');
  const parts: string[] = [];
  for (const edge of def.edges) {
    const [ax, ay] = anchor(boxes.get(edge.from)!, edge.fromAnchor);
    const [bx, by] = anchor(boxes.get(edge.to)!, edge.toAnchor);
    const [ox, oy] = OUT[edge.fromAnchor];
    const [ix, iy] = OUT[edge.toAnchor];
    const stub = 34;
    const a1 = [ax + ox * stub, ay + oy * stub];
    const b1 = [bx + ix * stub, by + iy * stub];
    // Out of the start, along the longer way, into the end: good enough for a thumbnail.
    const mid = edge.fromAnchor % 2 === 1 ? [Math.max(a1[0], b1[0]), a1[1]] : [a1[0], b1[1]];
    const points = [[ax, ay], a1, mid, [mid[0], b1[1]], b1, [bx, by]];
    parts.push(`<polyline points="${points.map(([x, y]) => `${n(x)},${n(y)}`).join(' ')}" fill="none" stroke="${line}" stroke-width="4" stroke-linejoin="round"/>`);
    const [dx, dy] = [-ix, -iy];
    parts.push(`<polygon points="${n(bx)},${n(by)} ${n(bx - dx * 14 - dy * 8)},${n(by - dy * 14 - dx * 8)} ${n(bx - dx * 14 + dy * 8)},${n(by - dy * 14 + dx * 8)}" fill="${line}"/>`);
  }
  for (const node of def.nodes) {
    const token = defaultNodeToken(node.shape);
    parts.push(shape(node.shape, node.box, `fill="${pen.tint(token, 0.14)}" stroke="${pen.color(token)}" stroke-width="4"`));
    const [x, y, w, h] = node.box;
    parts.push(rect([x + w * 0.3, y + h / 2 - 7, w * 0.4, 14], `rx="7" fill="${pen.color('ink')}" opacity="0.7"`));
  }
  const right = Math.max(...def.nodes.map((d) => d.box[0] + d.box[2]));
  const bottom = Math.max(...def.nodes.map((d) => d.box[1] + d.box[3]));
  const left = Math.min(...def.nodes.map((d) => d.box[0]));
  const top = Math.min(...def.nodes.map((d) => d.box[1]));
  return fitted([left - 10, top - 10, right - left + 60, bottom - top + 20], parts.join(''));
}

function mindMap(pen: Pen): string {
  const topics = [
    { id: 'root', parentId: null, order: 0, left: 0, top: 0, width: 168, height: 58 },
    ...[0, 1, 2].map((order) => ({ id: `c${order}`, parentId: 'root', order, left: 0, top: 0, width: 146, height: 48 })),
  ];
  const laid = layoutMindTree(topics, 'root');
  const parts: string[] = [];
  for (const topic of topics.slice(1)) {
    const at = laid.get(topic.id)!;
    const cy = at.top + topic.height / 2;
    parts.push(`<path d="M168 29C${168 + 36} 29 ${at.left - 36} ${n(cy)} ${n(at.left)} ${n(cy)}" fill="none" stroke="${pen.color('sage')}" stroke-width="5"/>`);
  }
  parts.push(rect([0, 0, 168, 58], `rx="12" fill="${pen.tint('teal', 0.32)}" stroke="${pen.color('teal')}" stroke-width="4"`));
  parts.push(rect([40, 22, 88, 14], `rx="7" fill="${pen.color('ink')}" opacity="0.75"`));
  for (const topic of topics.slice(1)) {
    const at = laid.get(topic.id)!;
    parts.push(rect([at.left, at.top, 146, 48], `rx="12" fill="${pen.tint('sage', 0.12)}" stroke="${pen.color('sage')}" stroke-width="4"`));
    parts.push(rect([at.left + 38, at.top + 18, 70, 12], `rx="6" fill="${pen.color('ink')}" opacity="0.6"`));
  }
  const ys = topics.slice(1).map((t) => laid.get(t.id)!.top);
  const top = Math.min(0, ...ys);
  const bottom = Math.max(58, ...ys.map((y) => y + 48));
  return fitted([-10, top - 10, 168 + 72 + 146 + 20, bottom - top + 20], parts.join(''));
}

function presentation(pen: Pen): string {
  const { width, height, titleAt, hintAt } = PRESENTATION;
  const room = width - 2 * titleAt.x;
  return fitted([0, 0, width, height], [
    rect([0, 0, width, height], `rx="14" fill="none" stroke="${pen.color('graphite')}" stroke-width="6" stroke-dasharray="26 18" opacity="0.6"`),
    bar(pen, titleAt.x, titleAt.y + 4, room, 0.45, 34, pen.color('ink')),
    bar(pen, hintAt.x, hintAt.y + 6, room, 0.7, 14, pen.color('graphite'), 0.8),
  ].join(''), 14);
}

function math(pen: Pen): string {
  const { width, height, gridStep } = MATH;
  let grid = '';
  for (let x = gridStep * 2; x < width; x += gridStep * 2) grid += `M${x} 0V${height}`;
  for (let y = gridStep * 2; y < height; y += gridStep * 2) grid += `M0 ${y}H${width}`;
  return fitted([0, 0, width, height], [
    rect([0, 0, width, height], `fill="${pen.tint('sage', 0.04)}" stroke="${pen.color('sage')}" stroke-width="3"`),
    `<path d="${grid}" stroke="${pen.color('sage')}" stroke-width="2" opacity="0.3"/>`,
    `<path d="${MATH.axes}" stroke="${pen.color('teal')}" stroke-width="6" stroke-linecap="round"/>`,
    rect([20, 24, 300, 14], `rx="7" fill="${pen.color('ink')}" opacity="0.6"`),
    rect([20, 334, 80, 14], `rx="7" fill="${pen.color('ink')}" opacity="0.6"`),
  ].join(''), 14);
}

/** The preview picture of a template as SVG text, for the appearance and the direction of the interface. */
export function templatePreviewSvg(template: Template, appearance: Appearance, rtl = false): string {
  const context: ColorContext = { appearance, background: template.background };
  const pen: Pen = { color: (token) => tokenColor(token, context), tint: (token, s) => mixedFill(token, s, context), rtl };
  let body = '';
  switch (template.kind) {
    case 'board': body = board(template, pen); break;
    case 'approval': body = flow(APPROVAL_FLOW, pen); break;
    case 'system': body = flow(SYSTEM_FLOW, pen); break;
    case 'mindmap': body = mindMap(pen); break;
    case 'presentation': body = presentation(pen); break;
    case 'math': body = math(pen); break;
    case 'sample': body = SAMPLE_PREVIEW(pen.color); break;
    default: body = '';
  }
  return `<svg class="template-preview" viewBox="0 0 ${VIEW_W} ${VIEW_H}" preserveAspectRatio="xMidYMid meet" aria-hidden="true">${body}</svg>`;
}
