import {
  isLightValue, type LiveStroke, type ObjectRecord, type PointerState, type SceneUpdate, type SceneView, type StrokeSample,
} from '../../shared/present/scene-types';

/** The changed objects' records since the last look, or every record with the canvas-level extras. */
export type SourceChanges =
  | { all: true; records: Map<string, ObjectRecord>; extras: ObjectRecord }
  | { all: false; records: Map<string, ObjectRecord> };

/** What the builder reads of the editor (see engine-scene-source.ts). */
export interface SceneSource {
  /** Rises whenever the scene's objects change. */
  counter(): number;
  /** Object ids, bottom of the stacking order first; the same list while nothing was added, removed or restacked. */
  order(): readonly string[];
  /** Records of what changed since the last call; `full` asks for everything. */
  changes(full: boolean): SourceChanges;
  /** Records of the given objects (ones the builder has never seen). */
  recordsOf(ids: string[]): Map<string, ObjectRecord>;
  view(): SceneView;
  /** The stroke being drawn with a brush, or null. */
  stroke(): LiveStroke | null;
}

const samePoint = (a: StrokeSample, b: StrokeSample) => a.x === b.x && a.y === b.y && a.pressure === b.pressure && a.time === b.time;

function sameValue(a: unknown, b: unknown): boolean {
  return a === b || JSON.stringify(a) === JSON.stringify(b);
}

/**
 * The differences between two records of one object as a light entry, or
 * null when a property outside the light set changed (the whole record
 * travels then). An empty entry means nothing changed.
 */
export function lightEntry(before: ObjectRecord, after: ObjectRecord): ObjectRecord | null {
  const entry: ObjectRecord = {};
  for (const key of Object.keys(after)) {
    const value = after[key];
    if (sameValue(before[key], value)) continue;
    if (!isLightValue(key, value)) return null;
    entry[key] = value;
  }
  for (const key of Object.keys(before)) if (!(key in after)) return null;
  return entry;
}

function sameOrder(a: readonly string[], b: readonly string[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * Turns the editor's state into the numbered scene stream: a baseline, then
 * deltas with just what changed. Only objects the editor reports as touched
 * are serialised and compared, so a frame of dragging a few objects costs
 * those few, whatever the size of the drawing.
 */
export class AudienceSceneBuilder {
  private revision = 0;
  private lastCounter = -1;
  private objects = new Map<string, ObjectRecord>();
  private order: readonly string[] = [];
  private ordered = new Set<string>();
  private extrasText: string | null = null;
  private extras: ObjectRecord = {};
  private viewText = '';
  private view: SceneView | null = null;
  private lastStroke: LiveStroke | null = null;
  private lastPointer: PointerState | null = null;

  constructor(private readonly source: SceneSource) {}

  get lastRevision(): number { return this.revision; }

  build(pointer: PointerState | null, needBaseline: boolean, paused: boolean): SceneUpdate | null {
    const delta: Partial<SceneUpdate> = {};
    let baseline = needBaseline;
    if (!paused) {
      baseline = this.collectObjects(delta, baseline) || baseline;
      const view = this.source.view();
      const viewText = JSON.stringify(view);
      if (viewText !== this.viewText) {
        this.viewText = viewText;
        this.view = view;
        delta.view = view;
      }
      this.collectStroke(delta, baseline);
      if (pointer !== this.lastPointer) {
        this.lastPointer = pointer;
        delta.pointer = pointer;
      }
    }
    if (baseline && this.view) {
      this.revision += 1;
      const objects: Record<string, ObjectRecord> = {};
      for (const id of this.order) objects[id] = this.objects.get(id)!;
      return {
        revision: this.revision, reset: true, view: this.view, order: [...this.order], objects,
        extras: this.extras, stroke: this.lastStroke && structuredClone(this.lastStroke), pointer: this.lastPointer,
      };
    }
    if (Object.keys(delta).length === 0) return null;
    this.revision += 1;
    return { revision: this.revision, reset: false, ...delta };
  }

  /** Compares the touched objects; returns whether the extras changed (a baseline is due). */
  private collectObjects(delta: Partial<SceneUpdate>, baseline: boolean): boolean {
    const counter = this.source.counter();
    if (counter === this.lastCounter) return false;
    const first = this.lastCounter === -1;
    this.lastCounter = counter;
    const changes = this.source.changes(first);
    const order = changes.all ? [...changes.records.keys()] : this.source.order();
    const records = changes.records;
    // Work over the whole drawing only when its list changed: a drag frame costs the moved objects.
    if (!sameOrder(order, this.order)) {
      this.ordered = new Set(order);
      for (const id of this.objects.keys()) if (!this.ordered.has(id)) this.objects.delete(id);
      const unseen = order.filter((id) => !records.has(id) && !this.objects.has(id));
      if (unseen.length > 0) for (const [id, record] of this.source.recordsOf(unseen)) records.set(id, record);
      delta.order = [...order];
      this.order = order;
    }

    const full: Record<string, ObjectRecord> = {};
    const light: Record<string, ObjectRecord> = {};
    for (const [id, record] of records) {
      if (!this.ordered.has(id)) continue;
      const before = this.objects.get(id);
      this.objects.set(id, record);
      if (baseline) continue;
      const entry = before ? lightEntry(before, record) : null;
      if (entry === null) full[id] = record;
      else if (Object.keys(entry).length > 0) light[id] = entry;
    }
    if (Object.keys(full).length > 0) delta.objects = full;
    if (Object.keys(light).length > 0) delta.light = light;
    if (!changes.all) return false;
    const extrasText = JSON.stringify(changes.extras);
    const changed = this.extrasText !== null && extrasText !== this.extrasText;
    this.extrasText = extrasText;
    this.extras = changes.extras;
    return changed;
  }

  private collectStroke(delta: Partial<SceneUpdate>, baseline: boolean): void {
    const stroke = this.source.stroke();
    const last = this.lastStroke;
    if (!stroke || stroke.points.length === 0) {
      if (last) delta.stroke = null;
      this.lastStroke = null;
      return;
    }
    if (baseline || !last || last.id !== stroke.id) {
      this.lastStroke = structuredClone(stroke);
      delta.stroke = structuredClone(stroke);
      return;
    }
    const before = last.points;
    const after = stroke.points;
    let common = 0;
    const shorter = Math.min(before.length, after.length);
    while (common < shorter && samePoint(before[common], after[common])) common += 1;
    if (common === before.length && common === after.length) return;
    const points = after.slice(common).map((p) => ({ ...p }));
    delta.strokeTail = { id: stroke.id, from: common, points };
    last.points = [...before.slice(0, common), ...points.map((p) => ({ ...p }))];
  }
}
