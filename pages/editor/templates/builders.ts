/**
 * Content builders: each turns a template into new canvas objects in scene
 * coordinates, identities assigned, texts in the current interface
 * language. Colours come from the light palette of the template's paper;
 * the page re-derives them for its appearance when it adds them.
 */
import { Group, IText, Path, Rect, Textbox, type FabricObject } from 'fabric';
import { language, t, type TranslationKey } from '../../shared/i18n';
import { tokenColor, type ColorContext, type ColorToken } from '../document/colors';
import { normalizeIdentities } from '../document/identity';
import { connectNodes, indexNodes } from '../diagrams/connectors';
import { buildMindMap } from '../diagrams/mind-map';
import { createNode, styledNodeStyle } from '../diagrams/nodes';
import type { NodeGroup } from '../diagrams/model';
import {
  BOARD_WIDTH, BOARDS, MATH, PRESENTATION, SECTION, APPROVAL_FLOW, SYSTEM_FLOW, boardOf, defaultNodeToken,
  type BoardSection, type FlowDef, type Template,
} from './catalogue';

export const TEMPLATE_FONT = '-apple-system, BlinkMacSystemFont, "PingFang SC", sans-serif';
export const FLOW_ARROW = { color: '#3f474d', width: 1.5, token: 'graphite' as const };

/** What a builder needs to know of the page: the language decides mirroring and line breaking. */
export interface BuildContext {
  background: string;
  /** Right-to-left layout (Arabic). */
  rtl: boolean;
  /** Lines may break between any two characters (Chinese, Japanese). */
  breakAnywhere: boolean;
}

export function buildContext(background: string, code: string = language()): BuildContext {
  return { background, rtl: code === 'ar', breakAnywhere: code === 'zh' || code === 'ja' };
}

export interface BuiltContent {
  objects: FabricObject[];
  /** The object the page selects after opening (the mind map's central topic). */
  focus?: FabricObject;
}

/** Builds a template's content; blank papers and the sample build nothing. */
export function buildTemplate(template: Template, context: BuildContext = buildContext(template.background)): BuiltContent {
  let built: BuiltContent;
  switch (template.kind) {
    case 'mindmap': built = mindMap(); break;
    case 'approval': built = { objects: buildFlow(APPROVAL_FLOW) }; break;
    case 'system': built = { objects: buildFlow(SYSTEM_FLOW) }; break;
    case 'presentation': built = { objects: buildPresentation(template, context) }; break;
    case 'math': built = { objects: buildMath(context) }; break;
    case 'board': built = { objects: buildBoard(template, context) }; break;
    default: built = { objects: [] };
  }
  normalizeIdentities(built.objects);
  return built;
}

const light = (context: BuildContext): ColorContext => ({ appearance: 'light', background: context.background });

interface TextSpec {
  text: string;
  x: number;
  y: number;
  /** Where an Arabic text's right edge goes; absent: the text stays at x. */
  right?: number;
  size: number;
  weight: string;
  token: ColorToken;
  fontFamily?: string;
  fill?: string;
}

/** A one-line text, origin left/top; in Arabic anchored at its right edge and written right to left. */
function text(spec: TextSpec, context: BuildContext): IText {
  const mirrored = context.rtl && spec.right !== undefined;
  const object = new IText(spec.text, {
    left: spec.x, top: spec.y, originX: 'left', originY: 'top',
    fontFamily: spec.fontFamily ?? TEMPLATE_FONT, fontSize: spec.size, fontWeight: spec.weight,
    fill: spec.fill ?? tokenColor(spec.token, light(context)), lineHeight: 1.16,
    ...(mirrored ? { direction: 'rtl' as const, textAlign: 'right' } : {}),
    driftpadKind: 'text', driftpadColorToken: spec.token,
  });
  if (mirrored) object.set({ left: spec.right! - object.width });
  object.setCoords();
  return object;
}

/** An outline with no fill, origin left/top; the stroke is centred on the box's edge. */
function frame(box: readonly number[], options: { token: ColorToken; radius: number; opacity: number; dashes?: number[] }, context: BuildContext): Rect {
  const [x, y, w, h] = box;
  const width = 1.5;
  return new Rect({
    left: x - width / 2, top: y - width / 2, width: w, height: h, originX: 'left', originY: 'top',
    rx: options.radius, ry: options.radius, fill: '', stroke: tokenColor(options.token, light(context)), strokeWidth: width,
    strokeDashArray: options.dashes ?? null, strokeLineJoin: 'round', opacity: options.opacity, perPixelTargetFind: true,
    driftpadKind: 'shape', driftpadColorToken: options.token,
  });
}

function styledNode(shape: NodeGroup['driftpadNode'], box: readonly number[], title: string, token: ColorToken = defaultNodeToken(shape)): NodeGroup {
  const [left, top, width, height] = box;
  return createNode(shape, { left, top, width, height }, styledNodeStyle(token, 0.14), title);
}

// ---- flowcharts ----------------------------------------------------------------------

function buildFlow(def: FlowDef): FabricObject[] {
  const nodes = new Map(def.nodes.map((n) => [n.key, styledNode(n.shape, n.box, t(n.title))]));
  const index = indexNodes([...nodes.values()]);
  const connectors = def.edges.map((edge) => connectNodes(nodes.get(edge.from)!, edge.fromAnchor, nodes.get(edge.to)!, edge.toAnchor,
    { arrow: true, color: FLOW_ARROW.color, width: FLOW_ARROW.width, colorToken: FLOW_ARROW.token, ...(edge.title ? { title: t(edge.title) } : {}) },
    index));
  return [...nodes.values(), ...connectors];
}

// ---- mind map --------------------------------------------------------------------------

const MIND_CHILDREN: readonly TranslationKey[] = ['mind.ideas', 'mind.questions', 'mind.next'];

function mindMap(): BuiltContent {
  const { objects, root } = buildMindMap({ x: 84, y: 29 }, t('mind.root'), MIND_CHILDREN.map((key) => t(key)));
  return { objects, focus: root };
}

// ---- math ------------------------------------------------------------------------------

function buildMath(context: BuildContext): FabricObject[] {
  const { width, height, gridStep } = MATH;
  const area = new Rect({
    left: 0, top: 0, width, height, originX: 'left', originY: 'top', fill: '',
    stroke: '#b9c8bd', strokeWidth: 1, driftpadKind: 'shape', driftpadColorToken: 'sage', driftpadFillToken: 'sage', driftpadFillStrength: 0.04,
  });
  let grid = '';
  for (let x = gridStep; x < width; x += gridStep) grid += `M${x} 0V${height}`;
  for (let y = gridStep; y < height; y += gridStep) grid += `M0 ${y}H${width}`;
  const lines = new Path(grid, {
    fill: '', stroke: '#4d735c', strokeWidth: 1, opacity: 0.22, driftpadKind: 'shape', driftpadColorToken: 'sage',
  });
  const axes = new Path(MATH.axes, {
    fill: '', stroke: '#53695a', strokeWidth: 2, strokeLineCap: 'round', driftpadKind: 'shape', driftpadColorToken: 'teal',
  });
  const group = new Group([area, lines, axes], { originX: 'left', originY: 'top' });
  Object.assign(group, { driftpadKind: 'shape' });
  group.set({ left: 0, top: 0 });
  group.setCoords();
  const label = (value: string, x: number, y: number) => text({
    text: value, x, y, size: 20, weight: 'normal', token: 'ink', fontFamily: 'Arial', fill: '#263e32',
  }, context);
  return [
    group,
    label(t('template.mathNotes'), 20, 20),
    label('y = f(x)', 20, 330),
    label('x', 610, 206),
    label('y', 468, 30),
  ];
}

// ---- presentation ------------------------------------------------------------------------

function buildPresentation(template: Template, context: BuildContext): FabricObject[] {
  const { width, height, titleAt, titleRight, hintAt } = PRESENTATION;
  const title = template.background === 'slate' ? 'template.whiteboard' : 'template.architecture';
  return [
    frame([0, 0, width, height], { token: 'graphite', radius: 14, opacity: 0.6, dashes: [8, 6] }, context),
    text({ text: t(title), ...titleAt, right: titleRight, size: 34, weight: '600', token: 'ink' }, context),
    text({ text: t('template.presentationHint'), ...hintAt, right: titleRight, size: 16, weight: '400', token: 'graphite' }, context),
  ];
}

// ---- boards ---------------------------------------------------------------------------------

function buildBoard(template: Template, context: BuildContext): FabricObject[] {
  const board = boardOf(template);
  if (!board) return [];
  const objects: FabricObject[] = [
    text({ text: t(template.titleKey), x: 0, y: 0, right: BOARD_WIDTH, size: 32, weight: '600', token: 'ink' }, context),
  ];
  for (const section of BOARDS[board]) objects.push(...buildSection(section, context));
  return objects;
}

function buildSection(section: BoardSection, context: BuildContext): FabricObject[] {
  const [x, y, w] = section.box;
  const inner = w - 2 * SECTION.inset;
  const style = { token: section.accent, radius: 6, opacity: 0.65 };
  const objects: FabricObject[] = [
    frame(section.box, style, context),
    text({
      text: t(section.heading), x: x + SECTION.inset, y: y + SECTION.headingTop, right: x + w - SECTION.inset,
      size: 20, weight: '600', token: section.accent,
    }, context),
  ];
  if (section.sketch) objects.push(frame([x + SECTION.inset, y + SECTION.sketchTop, inner, SECTION.sketchHeight], style, context));
  if (section.note) {
    const top = y + (section.sketch ? SECTION.noteTopBelowSketch : SECTION.noteTop);
    objects.push(new Textbox(t(section.note), {
      left: x + SECTION.inset, top, width: inner, originX: 'left', originY: 'top',
      fontFamily: TEMPLATE_FONT, fontSize: 18, fontWeight: 'normal', lineHeight: 1.16, fill: tokenColor('ink', light(context)),
      splitByGrapheme: context.breakAnywhere,
      ...(context.rtl ? { textAlign: 'right', direction: 'rtl' as const } : {}),
      driftpadKind: 'text', driftpadColorToken: 'ink',
    }));
  }
  (section.cards ?? []).forEach((card, i) => {
    objects.push(styledNode('rectangle', [x + SECTION.inset, y + SECTION.cardTop + SECTION.cardStep * i, inner, SECTION.cardHeight], t(card), section.accent));
  });
  return objects;
}

