import { ActiveSelection, type Canvas, type FabricObject } from 'fabric';
import { isIdentity, normalizeIdentities } from '../document/identity';
import { driftpadFields, registerDocumentFormat } from '../document/properties';
import { fingerprintEpoch, learnKeys, matchesFingerprint, readFingerprint } from './record-fingerprint';
import { sceneChangeClock, stampPropertyChanges } from './change-stamps';

/** One object's record as JSON text; every state that holds the object unchanged shares it. */
export interface ObjectEntry {
  readonly id: string;
  readonly json: string;
}

/**
 * The canvas record (objects and extras, as undo keeps it) split for
 * sharing: the objects' entries in stacking order, and the record without
 * its objects (paper colour, overlay, clip shape) as JSON text.
 */
export interface CanvasState {
  readonly objects: readonly ObjectEntry[];
  readonly extras: string;
}

/** A state and the live objects its entries were read from, in the same order. */
export interface CapturedState {
  state: CanvasState;
  objects: FabricObject[];
}

export function sameCanvasState(a: CanvasState, b: CanvasState): boolean {
  if (a === b) return true;
  if (a.extras !== b.extras || a.objects.length !== b.objects.length) return false;
  for (let i = 0; i < a.objects.length; i++) {
    const x = a.objects[i];
    const y = b.objects[i];
    if (x !== y && (x.id !== y.id || x.json !== y.json)) return false;
  }
  return true;
}

/**
 * The whole canvas record of a state as JSON text, equal to stringifying
 * `serializeCanvasRecord`'s answer: the objects' texts are joined as they
 * are, so only the small record around them is written.
 */
export function stateRecordText(state: CanvasState): string {
  const { version, ...extras } = JSON.parse(state.extras) as Record<string, unknown>;
  const around = JSON.stringify(extras);
  const objects = state.objects.map((entry) => entry.json).join(',');
  return `{"version":${JSON.stringify(version)},"objects":[${objects}]${around === '{}' ? '' : `,${around.slice(1, -1)}`}}`;
}

/** The whole canvas record of a state, as `serializeCanvasRecord` would give it. */
export function stateRecord(state: CanvasState): Record<string, unknown> {
  const { version, ...extras } = JSON.parse(state.extras) as Record<string, unknown>;
  return { version, objects: state.objects.map((entry) => JSON.parse(entry.json) as unknown), ...extras };
}

interface Cached {
  entry: ObjectEntry;
  reading: unknown[];
  epoch: number;
  /** The scene's change clock and the reader's epoch when the entry was last found true. */
  clock: number;
  revision: number;
}

type Writer = { _toObject(object: FabricObject, method: 'toObject'): Record<string, unknown> };
type Internals = { _objects: FabricObject[] };

/**
 * Reads the canvas into states, writing only the records of objects that
 * changed since they were last written: each object's entry is kept with a
 * reading of its properties and reused while the reading stays the same.
 * An entry found true is not read again while no property of any object on
 * the canvas has been set and `epoch` answers the same number (the engine
 * changes it whenever objects may have changed around the setter, and
 * answers NaN, which matches nothing, while an edit is open), so reading
 * the canvas twice in a row costs one reading of each object, and `warm`
 * can do that reading in idle moments beforehand. Without `epoch` every
 * capture reads every object.
 */
export class CanvasStateReader {
  private readonly cache = new WeakMap<FabricObject, Cached>();
  /** Where the idle pass stands in its walk over the objects, and how many it has left to look at. */
  private lap: { next: number; left: number } | null = null;

  constructor(private readonly canvas: Canvas, private readonly epoch: () => number = () => NaN) {
    registerDocumentFormat();
    stampPropertyChanges();
  }

  /** The canvas as a state; `leaveOut` objects are read as if they were not there. */
  capture(leaveOut?: ReadonlySet<FabricObject>): CapturedState {
    const all = this.canvas.getObjects();
    normalizeIdentities(all);
    const entries: ObjectEntry[] = [];
    const objects: FabricObject[] = [];
    for (const object of all) {
      if (object.excludeFromExport || leaveOut?.has(object)) continue;
      entries.push(this.entryOf(object));
      objects.push(object);
    }
    return { state: { objects: entries, extras: this.extras() }, objects };
  }

  /**
   * Brings entries up to date for about `budgetMs` (records not yet written,
   * entries not found true since the last change); answers whether any are
   * left. Objects whose identity is not normal yet wait for a capture.
   */
  warm(budgetMs: number): boolean {
    const until = performance.now() + budgetMs;
    const objects = this.canvas.getObjects();
    const count = objects.length;
    // Slices go on where the last one stopped, so each costs its budget and not a
    // walk over every object found true before it; a lap ends the pass once it has
    // looked at every object. Each slice moves on by at least one entry written or
    // 32 objects looked at, however coarse the clock.
    if (this.lap === null || this.lap.left > count) this.lap = { next: 0, left: count };
    const lap = this.lap;
    let written = 0;
    for (let looked = 0; lap.left > 0; looked++) {
      const index = lap.next % count;
      const object = objects[index];
      const stale = !object.excludeFromExport && !inSelection(object) && !this.fresh(object)
        && isIdentity(driftpadFields(object).driftpadId);
      if ((stale ? written > 0 : (looked & 31) === 31) && performance.now() >= until) return true;
      if (stale) {
        this.entryOf(object);
        written += 1;
      }
      lap.next = index + 1;
      lap.left -= 1;
    }
    this.lap = null;
    return false;
  }

  /** The entries of `objects` (identities normal, none left out of exports), in their order. */
  entriesOf(objects: readonly FabricObject[]): ObjectEntry[] {
    return objects.map((object) => this.entryOf(object));
  }

  private fresh(object: FabricObject): boolean {
    const cached = this.cache.get(object);
    return !!cached && cached.clock === sceneChangeClock() && cached.revision === this.epoch()
      && cached.epoch === fingerprintEpoch() && cached.entry.id === driftpadFields(object).driftpadId;
  }

  /** The entry of an object whose identity is already normal. */
  private entryOf(object: FabricObject): ObjectEntry {
    const id = driftpadFields(object).driftpadId as string;
    const cached = this.cache.get(object);
    // Members of a multiple selection are written in scene space, which their own properties do not show.
    const selected = inSelection(object);
    if (cached && !selected && cached.entry.id === id && cached.epoch === fingerprintEpoch()) {
      const clock = sceneChangeClock();
      const epoch = this.epoch();
      if (cached.clock === clock && cached.revision === epoch) return cached.entry;
      if (matchesFingerprint(object, cached.reading)) {
        cached.clock = clock;
        cached.revision = epoch;
        return cached.entry;
      }
    }
    const record = (this.canvas as unknown as Writer)._toObject(object, 'toObject');
    const json = JSON.stringify(record);
    // Written again but the same: the states keep sharing one entry.
    const entry: ObjectEntry = cached?.entry.id === id && cached.entry.json === json ? cached.entry : { id, json };
    if (selected) {
      this.cache.delete(object);
      return entry;
    }
    learnKeys(object, record);
    this.cache.set(object, {
      entry, reading: readFingerprint(object), epoch: fingerprintEpoch(), clock: sceneChangeClock(), revision: this.epoch(),
    });
    return entry;
  }

  private extras(): string {
    const internals = this.canvas as unknown as Internals;
    const objects = internals._objects;
    internals._objects = [];
    try {
      const { objects: _none, ...extras } = this.canvas.toObject() as Record<string, unknown>;
      return JSON.stringify(extras);
    } finally {
      internals._objects = objects;
    }
  }
}

function inSelection(object: FabricObject): boolean {
  return object.group instanceof ActiveSelection;
}

/**
 * How to turn the live canvas (`current`, read with its objects) into
 * `target`: for each target entry the live object to keep (same identity,
 * same record, and `keep` allows it) or null where one must be revived from
 * the entry.
 */
export function planRestore(current: CapturedState, target: CanvasState,
  keep: (object: FabricObject) => boolean = () => true): (FabricObject | null)[] {
  const live = new Map<string, { entry: ObjectEntry; object: FabricObject }>();
  current.state.objects.forEach((entry, i) => {
    const object = current.objects[i];
    if (keep(object)) live.set(entry.id, { entry, object });
  });
  return target.objects.map((entry) => {
    const found = live.get(entry.id);
    return found && (found.entry === entry || found.entry.json === entry.json) ? found.object : null;
  });
}
