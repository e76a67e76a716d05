/**
 * The template catalogue and the definitions its builders and previews
 * share: boards, the two flowcharts, the math grid and the presentation
 * frame. Pure data; nothing here touches the canvas.
 */
import type { TranslationKey } from '../../shared/i18n';
import type { ColorToken } from '../document/colors';
import type { NodeShape } from '../diagrams/routing';

export type TemplateCategory = 'work' | 'paper' | 'flow' | 'present' | 'sample';
export type TemplateKind = 'blank' | 'mindmap' | 'approval' | 'system' | 'presentation' | 'board' | 'math' | 'sample';
export type BoardName = 'kanban' | 'weekly' | 'priority' | 'meeting' | 'retro' | 'storyboard';

export interface Template {
  id: string;
  category: TemplateCategory;
  /** Shown in the start screen's quick-start strip. */
  quickStart: boolean;
  titleKey: TranslationKey;
  descKey: TranslationKey;
  /** Paper name. */
  background: string;
  kind: TemplateKind;
}

const work = (board: BoardName, background: string): Template => ({
  id: `work-${board}`, category: 'work', quickStart: false, kind: 'board', background,
  titleKey: `launcher.tpl.${board}` as TranslationKey, descKey: `launcher.tpl.${board}Desc` as TranslationKey,
});

/** Display order. */
export const TEMPLATES: readonly Template[] = [
  { id: 'blank-dots', category: 'paper', quickStart: true, titleKey: 'launcher.tpl.blankDots', descKey: 'launcher.tpl.blankDotsDesc', background: 'paper', kind: 'blank' },
  { id: 'mindmap', category: 'flow', quickStart: true, titleKey: 'mind.tool', descKey: 'mind.desc', background: 'paper', kind: 'mindmap' },
  { id: 'flow-approval', category: 'flow', quickStart: true, titleKey: 'launcher.tpl.flowApproval', descKey: 'launcher.tpl.flowApprovalDesc', background: 'paper', kind: 'approval' },
  { id: 'present-blueprint', category: 'present', quickStart: true, titleKey: 'launcher.tpl.presentBlueprint', descKey: 'launcher.tpl.presentBlueprintDesc', background: 'blueprint', kind: 'presentation' },
  work('kanban', 'paper'),
  work('weekly', 'linen'),
  work('priority', 'white'),
  work('meeting', 'paper'),
  work('retro', 'linen'),
  work('storyboard', 'grid'),
  { id: 'flow-system', category: 'flow', quickStart: false, titleKey: 'launcher.tpl.flowSystem', descKey: 'launcher.tpl.flowSystemDesc', background: 'engineering', kind: 'system' },
  { id: 'blank-grid', category: 'paper', quickStart: false, titleKey: 'launcher.tpl.blankGrid', descKey: 'launcher.tpl.blankGridDesc', background: 'grid', kind: 'blank' },
  { id: 'blank-watercolor', category: 'paper', quickStart: false, titleKey: 'launcher.tpl.blankWatercolor', descKey: 'launcher.tpl.blankWatercolorDesc', background: 'watercolor', kind: 'blank' },
  { id: 'present-slate', category: 'present', quickStart: false, titleKey: 'launcher.tpl.presentSlate', descKey: 'launcher.tpl.presentSlateDesc', background: 'slate', kind: 'presentation' },
  { id: 'math-grid', category: 'present', quickStart: false, titleKey: 'launcher.tpl.mathGrid', descKey: 'launcher.tpl.mathGridDesc', background: 'white', kind: 'math' },
  { id: 'sample-wave', category: 'sample', quickStart: false, titleKey: 'launcher.tpl.sampleWave', descKey: 'launcher.tpl.sampleWaveDesc', background: 'paper', kind: 'sample' },
];

export function templateById(id: string): Template | undefined {
  return TEMPLATES.find((template) => template.id === id);
}

/** The board a work template holds ("work-kanban" → "kanban"). */
export function boardOf(template: Template): BoardName | null {
  return template.kind === 'board' ? template.id.slice('work-'.length) as BoardName : null;
}

// ---- boards ----------------------------------------------------------------------

export type Rect4 = readonly [left: number, top: number, width: number, height: number];

export interface BoardSection {
  box: Rect4;
  accent: ColorToken;
  heading: TranslationKey;
  cards?: readonly TranslationKey[];
  note?: TranslationKey;
  /** A sketch frame above the note. */
  sketch?: boolean;
}

/** Every board is this wide; an Arabic title is anchored at its right edge. */
export const BOARD_WIDTH = 958;

const day = (i: number, name: string): BoardSection => ({
  box: [194 * i, 180, 182, 294], accent: 'sage',
  heading: `board.${name}` as TranslationKey, cards: [`board.${name}Task` as TranslationKey],
});

export const BOARDS: Readonly<Record<BoardName, readonly BoardSection[]>> = {
  kanban: [
    { box: [0, 66, 306, 408], accent: 'ocean', heading: 'board.todo', cards: ['board.interview', 'board.criteria'] },
    { box: [326, 66, 306, 408], accent: 'amber', heading: 'board.progress', cards: ['board.prototype'] },
    { box: [652, 66, 306, 408], accent: 'sage', heading: 'board.done', cards: ['board.goal'] },
  ],
  weekly: [
    { box: [0, 66, 958, 96], accent: 'ocean', heading: 'board.weeklyGoal', note: 'board.weeklyNote' },
    ...['monday', 'tuesday', 'wednesday', 'thursday', 'friday'].map((name, i) => day(i, name)),
  ],
  priority: [
    { box: [0, 66, 469, 190], accent: 'rose', heading: 'board.urgent', cards: ['board.urgentTask'] },
    { box: [489, 66, 469, 190], accent: 'moss', heading: 'board.schedule', cards: ['board.scheduleTask'] },
    { box: [0, 276, 469, 190], accent: 'ochre', heading: 'board.delegate', cards: ['board.delegateTask'] },
    { box: [489, 276, 469, 190], accent: 'iris', heading: 'board.drop', cards: ['board.dropTask'] },
  ],
  meeting: [
    { box: [0, 66, 308, 250], accent: 'iris', heading: 'board.agenda', note: 'board.agendaNote' },
    { box: [328, 66, 630, 250], accent: 'ocean', heading: 'board.discussion', note: 'board.discussionNote' },
    { box: [0, 336, 958, 138], accent: 'sage', heading: 'board.actions', note: 'board.actionsNote' },
  ],
  retro: [
    { box: [0, 66, 306, 250], accent: 'sage', heading: 'board.keep', cards: ['board.keepTask'] },
    { box: [326, 66, 306, 250], accent: 'coral', heading: 'board.stop', cards: ['board.stopTask'] },
    { box: [652, 66, 306, 250], accent: 'ocean', heading: 'board.start', cards: ['board.startTask'] },
    { box: [0, 336, 958, 138], accent: 'amber', heading: 'board.experiment', note: 'board.experimentNote' },
  ],
  storyboard: [
    { box: [0, 66, 306, 322], accent: 'iris', heading: 'board.opening', sketch: true, note: 'board.openingNote' },
    { box: [326, 66, 306, 322], accent: 'indigo', heading: 'board.action', sketch: true, note: 'board.actionNote' },
    { box: [652, 66, 306, 322], accent: 'teal', heading: 'board.outcome', sketch: true, note: 'board.outcomeNote' },
  ],
};

/** Where a section's parts go, in scene units (shared by the builder and the preview). */
export const SECTION = {
  inset: 16,
  headingTop: 12,
  sketchTop: 54,
  sketchHeight: 174,
  noteTop: 52,
  noteTopBelowSketch: 246,
  cardTop: 54,
  cardStep: 76,
  cardHeight: 58,
} as const;

// ---- flowcharts ------------------------------------------------------------------

export interface FlowNodeDef {
  key: string;
  shape: NodeShape;
  box: Rect4;
  title: TranslationKey;
}

export interface FlowEdgeDef {
  from: string;
  fromAnchor: 0 | 1 | 2 | 3;
  to: string;
  toAnchor: 0 | 1 | 2 | 3;
  title?: TranslationKey;
}

export interface FlowDef {
  nodes: readonly FlowNodeDef[];
  edges: readonly FlowEdgeDef[];
}

export const APPROVAL_FLOW: FlowDef = {
  nodes: [
    { key: 'start', shape: 'ellipse', box: [100, 0, 180, 56], title: 'template.start' },
    { key: 'proposal', shape: 'rectangle', box: [70, 110, 240, 70], title: 'template.proposal' },
    { key: 'decision', shape: 'diamond', box: [60, 240, 260, 130], title: 'template.approved' },
    { key: 'release', shape: 'ellipse', box: [100, 440, 180, 56], title: 'template.release' },
  ],
  edges: [
    { from: 'start', fromAnchor: 2, to: 'proposal', toAnchor: 0 },
    { from: 'proposal', fromAnchor: 2, to: 'decision', toAnchor: 0 },
    { from: 'decision', fromAnchor: 2, to: 'release', toAnchor: 0, title: 'template.approve' },
    { from: 'decision', fromAnchor: 1, to: 'proposal', toAnchor: 1, title: 'template.revise' },
  ],
};

export const SYSTEM_FLOW: FlowDef = {
  nodes: [
    { key: 'client', shape: 'ellipse', box: [40, 140, 170, 56], title: 'template.client' },
    { key: 'gateway', shape: 'rectangle', box: [270, 134, 185, 68], title: 'template.gateway' },
    { key: 'cache', shape: 'diamond', box: [520, 108, 200, 120], title: 'template.cache' },
    { key: 'response', shape: 'ellipse', box: [790, 140, 170, 56], title: 'template.response' },
    { key: 'service', shape: 'rectangle', box: [528, 300, 184, 68], title: 'template.service' },
  ],
  edges: [
    { from: 'client', fromAnchor: 1, to: 'gateway', toAnchor: 3 },
    { from: 'gateway', fromAnchor: 1, to: 'cache', toAnchor: 3 },
    { from: 'cache', fromAnchor: 1, to: 'response', toAnchor: 3, title: 'template.cacheHit' },
    { from: 'cache', fromAnchor: 2, to: 'service', toAnchor: 0, title: 'template.cacheMiss' },
    { from: 'service', fromAnchor: 1, to: 'response', toAnchor: 2 },
  ],
};

/** The smart colour a styled node takes by default. */
export function defaultNodeToken(shape: NodeShape): ColorToken {
  return shape === 'diamond' ? 'ochre' : shape === 'rectangle' ? 'indigo' : 'teal';
}

// ---- math and presentation ----------------------------------------------------------

export const MATH = {
  width: 640,
  height: 420,
  gridStep: 20,
  axes: 'M320 220H600M460 60V380',
} as const;

export const PRESENTATION = {
  width: 960,
  height: 540,
  titleAt: { x: 48, y: 44 },
  /** Right edge of an Arabic title. */
  titleRight: 912,
  hintAt: { x: 48, y: 96 },
} as const;
