import { isSceneChanging, type LiveStroke, type PointerState, type SceneUpdate, type SceneView } from './scene-types';

/** What a receiving page does with what the receiver accepts. */
export interface SceneReceiverTarget {
  showView(view: SceneView): void;
  showPointer(state: PointerState | null): void;
  /** The live stroke changed; `replaced` when points already drawn were replaced, so cached surfaces are stale. */
  showStroke(stroke: LiveStroke | null, replaced: boolean): void;
  /**
   * Applies the objects, order and extras of a scene-changing message, then
   * renders and shows the stage. Rejects on failure; gives up (disposing what
   * it made) as soon as `current()` turns false.
   */
  applyScene(m: SceneUpdate, current: () => boolean): Promise<void>;
  /** Ask the sender for a baseline (the audience window: `audience_ready`). */
  requestResync(): void;
}

type Warn = (message: string, detail?: unknown) => void;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const isCount = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v >= 0;
const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isPoint = (p: unknown) => isObject(p) && isFiniteNumber(p.x) && isFiniteNumber(p.y);
const isPoints = (v: unknown) => Array.isArray(v) && v.every(isPoint);
const isRecordMap = (v: unknown) => isObject(v) && Object.values(v).every(isObject);

function viewProblem(v: unknown): string | null {
  if (!isObject(v)) return 'view is not an object';
  for (const key of ['zoom', 'x', 'y', 'width', 'height']) if (!isFiniteNumber(v[key])) return `view.${key} is not a number`;
  if ((v.zoom as number) <= 0 || (v.width as number) <= 0 || (v.height as number) <= 0) return 'view has no size';
  if (typeof v.background !== 'string') return 'view.background is not a string';
  return null;
}

function strokeProblem(v: unknown): string | null {
  if (v === null) return null;
  if (!isObject(v) || !isCount(v.id) || typeof v.kind !== 'string' || typeof v.color !== 'string' || !isFiniteNumber(v.width)) {
    return 'stroke is malformed';
  }
  return isPoints(v.points) ? null : 'stroke points are malformed';
}

function pointerProblem(v: unknown): string | null {
  if (v === null) return null;
  if (!isObject(v) || (v.mode !== 'laser' && v.mode !== 'spotlight')) return 'pointer is malformed';
  if (!Array.isArray(v.trail) || !isFiniteNumber(v.now) || !isFiniteNumber(v.radius)) return 'pointer is malformed';
  return v.pointer === null || isPoint(v.pointer) ? null : 'pointer position is malformed';
}

/** Why a message cannot be a scene update, or null when it can. */
export function malformation(m: unknown): string | null {
  if (!isObject(m)) return 'not an object';
  const { revision, reset } = m;
  if (typeof revision !== 'number' || !Number.isSafeInteger(revision) || revision < 1) return 'revision is not a positive integer';
  if (typeof reset !== 'boolean') return 'reset is not a boolean';
  if (reset && (m.view === undefined || m.order === undefined || m.objects === undefined)) return 'baseline without view, order or objects';
  if (m.view !== undefined) { const p = viewProblem(m.view); if (p) return p; }
  if (m.order !== undefined && !(Array.isArray(m.order) && m.order.every((id) => typeof id === 'string'))) return 'order is not a list of ids';
  if (m.objects !== undefined && !isRecordMap(m.objects)) return 'objects are malformed';
  if (m.light !== undefined && !isRecordMap(m.light)) return 'light entries are malformed';
  if (m.extras !== undefined && !isObject(m.extras)) return 'extras are malformed';
  if (m.stroke !== undefined) { const p = strokeProblem(m.stroke); if (p) return p; }
  if (m.strokeTail !== undefined) {
    const t = m.strokeTail;
    if (!isObject(t) || !isCount(t.id) || !Number.isInteger(t.from) || !isPoints(t.points)) return 'strokeTail is malformed';
    if (m.stroke !== undefined) return 'stroke and strokeTail together';
  }
  if (m.pointer !== undefined) { const p = pointerProblem(m.pointer); if (p) return p; }
  return null;
}

/**
 * The receiving end of the scene stream, shared by the audience window and
 * the LAN viewer. Accepts a baseline, then only consecutive deltas; a gap asks
 * for a resync and ignores everything until the next baseline. Scene changes
 * are applied one after another; a newer generation (a baseline, a resync)
 * makes older queued applies give up. Two failed baselines in a row stall the
 * receiver until the next scene change, so a scene it cannot show does not
 * make it ask for baselines in a loop.
 */
export class SceneReceiver {
  private applied = 0;
  private awaiting = true;
  private generation = 0;
  private strokeRevision = 0;
  private lastSceneRevision = 0;
  private failedBaseline = false;
  private stalled = false;
  private queue: Promise<void> = Promise.resolve();
  private liveStroke: LiveStroke | null = null;

  constructor(private readonly target: SceneReceiverTarget, private readonly warn: Warn = (message, detail) => console.warn(message, detail)) {}

  get revision(): number { return this.applied; }
  get stroke(): LiveStroke | null { return this.liveStroke; }
  get isStalled(): boolean { return this.stalled; }
  get isAwaitingResync(): boolean { return this.awaiting; }

  receive(raw: unknown): void {
    const problem = malformation(raw);
    if (problem) {
      this.warn(`[Quillmark] scene update dropped: ${problem}`, raw);
      return;
    }
    const m = raw as SceneUpdate;
    const changesScene = isSceneChanging(m);
    if (m.reset) {
      this.stalled = false;
      this.generation += 1;
      this.awaiting = false;
      this.queue = Promise.resolve();
    } else {
      if (this.awaiting || m.revision <= this.applied) return;
      if (this.stalled) {
        if (changesScene) this.resync();
        return;
      }
      if (m.revision !== this.applied + 1) {
        this.resync();
        return;
      }
    }
    this.applied = m.revision;
    if (m.view !== undefined) this.target.showView(m.view);
    if (m.pointer !== undefined) this.target.showPointer(m.pointer);
    if (m.stroke !== undefined) {
      this.strokeRevision = this.applied;
      // The finished stroke's object must be on screen before its live ink goes.
      if (m.stroke !== null || !changesScene) this.setStroke(m.stroke === null ? null : structuredClone(m.stroke), true);
    } else if (m.strokeTail !== undefined) {
      const tail = m.strokeTail;
      const stroke = this.liveStroke;
      if (!stroke || stroke.id !== tail.id || tail.from < 0 || tail.from > stroke.points.length) {
        this.resync();
        return;
      }
      this.strokeRevision = this.applied;
      const replaced = tail.from < stroke.points.length;
      stroke.points.length = tail.from;
      for (const p of tail.points) stroke.points.push({ ...p });
      this.target.showStroke(stroke, replaced);
    }
    if (changesScene) this.enqueue(m);
  }

  /** Resolves once every queued scene change has been applied or given up. */
  async settled(): Promise<void> {
    let queue: Promise<void>;
    do {
      queue = this.queue;
      await queue;
    } while (queue !== this.queue);
  }

  private setStroke(stroke: LiveStroke | null, replaced: boolean): void {
    this.liveStroke = stroke;
    this.target.showStroke(stroke, replaced);
  }

  private resync(): void {
    if (this.awaiting) return;
    this.awaiting = true;
    this.generation += 1;
    this.target.requestResync();
  }

  private enqueue(m: SceneUpdate): void {
    this.lastSceneRevision = m.revision;
    const generation = this.generation;
    const current = () => generation === this.generation;
    this.queue = this.queue.then(async () => {
      if (!current()) return;
      try {
        await this.target.applyScene(m, current);
      } catch (error) {
        this.warn('[Quillmark] scene update could not be applied', error);
        if (!current()) return;
        if (m.reset && this.failedBaseline && this.lastSceneRevision === m.revision) {
          this.generation += 1;
          this.stalled = true;
          return;
        }
        if (m.reset) this.failedBaseline = true;
        this.resync();
        return;
      }
      if (!current()) return;
      if (m.stroke === null && this.strokeRevision === m.revision && this.liveStroke) this.setStroke(null, false);
      if (m.reset) this.failedBaseline = false;
    });
  }
}
