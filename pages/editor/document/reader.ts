import { FabricImage, FabricObject, Path, classRegistry, util } from 'fabric';
import { MAX_RECORDS, registerDocumentFormat } from './properties';
import { resolvePaperName, type PaperName } from './papers';
import { unsafeReason } from './safety';
import { isCanvasPaint, sanitizeRecord } from './sanitize';
import { convertLegacyItem, type LegacyConversion } from './legacy';
import { RecordError } from './record-error';
import { isDrawableType } from './classes';
import { textVolumeExceeded } from './text-volume';
import { normalizeIdentities } from './identity';
import { isRecord, type Rec } from './json-record';

export interface Viewport { zoom: number; x: number; y: number }

/** Canvas-wide values a file may carry; applied and written back unchanged. */
export interface CanvasExtras {
  background?: unknown;
  overlay?: unknown;
  backgroundImage?: FabricObject;
  overlayImage?: FabricObject;
  clipPath?: FabricObject;
}

export interface ReadResult {
  objects: FabricObject[];
  extras: CanvasExtras;
  background: PaperName;
  viewport?: Viewport;
  partial: boolean;
  migrated: boolean;
  skipped: number;
}

export class DocumentError extends Error {}

export const DEFAULT_READ_TIME_LIMIT_MS = 10_000;
export const MIN_DOCUMENT_ZOOM = 0.01;
export const MAX_DOCUMENT_ZOOM = 100;


function legacyVersion(doc: Rec): 1 | 2 | null {
  if (doc.version === 1 && Array.isArray(doc.strokes)) return 1;
  if (doc.version === 2 && Array.isArray(doc.items)) return 2;
  return null;
}

function canvasRecord(doc: Rec): Rec {
  let json = doc.json;
  if (typeof json === 'string') {
    try {
      json = JSON.parse(json);
    } catch (error) {
      throw new DocumentError(error instanceof Error ? error.message : String(error));
    }
  }
  if (!isRecord(json) || !Array.isArray(json.objects)) throw new DocumentError('Invalid canvas JSON');
  return json;
}

function readViewport(value: unknown): Viewport | null {
  if (!isRecord(value)) return null;
  const { x, y, zoom } = value;
  if (typeof x !== 'number' || typeof y !== 'number' || typeof zoom !== 'number') return null;
  if (![x, y, zoom].every(Number.isFinite)) return null;
  if (zoom < MIN_DOCUMENT_ZOOM || zoom > MAX_DOCUMENT_ZOOM) return null;
  return { zoom, x, y };
}

/** Counts the object records a record stands for (itself and its nested children). */
function recordCount(record: unknown): number {
  if (!isRecord(record)) return 0;
  const children = Array.isArray(record.objects) ? record.objects : [];
  return 1 + children.reduce((n: number, child) => n + recordCount(child), 0) + (isRecord(record.clipPath) ? recordCount(record.clipPath) : 0);
}

function objectCount(object: FabricObject): number {
  const children = (object as unknown as { _objects?: FabricObject[] })._objects ?? [];
  const clip = object.clipPath ? objectCount(object.clipPath as FabricObject) : 0;
  return 1 + children.reduce((n, child) => n + objectCount(child), 0) + clip;
}

const plainPrototypes = new Set<unknown>([Object.prototype, null]);

/**
 * Copies a record already passed by `unsafeReason` (acyclic, bounded) and
 * notes whether reviving it may load an image (the only slow, abortable
 * part). Plain JSON shapes are copied directly, several times faster than
 * structuredClone; anything else goes through structuredClone for its rules.
 */
function copyRecord(record: Rec): { copy: Rec; mayLoad: boolean } {
  let mayLoad = false;
  let plain = true;
  const copy = (value: unknown): unknown => {
    if (!value || typeof value !== 'object') {
      if (typeof value === 'function' || typeof value === 'symbol' || typeof value === 'bigint') plain = false;
      return value;
    }
    if (Array.isArray(value)) {
      if (Object.getPrototypeOf(value) !== Array.prototype) plain = false;
      const out = new Array(value.length);
      for (let i = 0; i < value.length; i++) if (i in value) out[i] = copy(value[i]);
      return out;
    }
    if (!plainPrototypes.has(Object.getPrototypeOf(value))) {
      plain = false;
      return value;
    }
    const out: Rec = {};
    for (const key of Object.keys(value)) {
      if (key === 'src' || key === 'source') mayLoad = true;
      out[key] = copy((value as Rec)[key]);
    }
    return out;
  };
  const result = copy(record) as Rec;
  return plain ? { copy: result, mayLoad } : { copy: structuredClone(record), mayLoad: true };
}

type Revivable = {
  new (...args: unknown[]): FabricObject;
  fromObject(record: Rec, options: { signal?: AbortSignal }): Promise<FabricObject | undefined>;
};

/**
 * Builds an object the way the library's own revival does for a record that
 * holds nothing to revive first (no gradient, pattern, shadow or clip shape
 * records), for the classes that revive through its generic step, without
 * that step's promises and key-by-key copies: ~0.4 s of a 10,000-record load.
 * Null when the record needs the library's revival.
 */
function constructPlain(klass: Revivable, record: Rec): FabricObject | null {
  let leading: string | undefined;
  if (klass.fromObject === Path.fromObject) leading = 'path';
  else if (klass.fromObject !== FabricObject.fromObject) return null;
  for (const key in record) {
    const value = record[key];
    if (value && typeof value === 'object' && (value as Rec).type && classRegistry.has((value as Rec).type as string)) return null;
  }
  const { type: _type, ...options } = record;
  if (!leading) return new klass(options);
  const first = options[leading];
  delete options[leading];
  return new klass(first, options);
}

/**
 * Whether the object has a place on the canvas. Values the library accepts
 * but cannot place (huge sizes that overflow once scaled) would poison
 * hit-testing, culling and every later fit of the view.
 */
function hasFiniteBounds(object: FabricObject): boolean {
  const { left, top, width, height } = object.getBoundingRect();
  return [left, top, width, height].every(Number.isFinite);
}

async function reviveOne(record: Rec, signal: AbortSignal, mayLoad: boolean): Promise<FabricObject> {
  if (!isDrawableType(record.type)) throw new RecordError('Object unavailable');
  const klass = classRegistry.getClass<Revivable>(record.type as string);
  // The class directly rather than the library's batch helper, whose
  // per-call promises cost another ~0.4 s per 10,000 records in the system
  // web view. Every signal listener costs a linear removal; only image loads
  // need one.
  const object = (mayLoad ? null : constructPlain(klass, record)) ?? await klass.fromObject(record, mayLoad ? { signal } : {});
  if (!object) throw new RecordError('Object unavailable');
  return object;
}

interface RecordOutcome { object: FabricObject | null; partial: boolean }
const FAILED: RecordOutcome = { object: null, partial: true };

/** A record that passed the checks, copied and ready to revive. */
interface PreparedRecord {
  record: Rec;
  /** Reviving it may load an image: slow, and waited for concurrently. */
  mayLoad: boolean;
  /** Sanitising changed it (a partial read). */
  changed: boolean;
  legacy: boolean;
  fitTo?: LegacyConversion['fitTo'];
}

/** The checks that need no revival; throws a RecordError for a record that fails them. */
function prepareRecord(raw: unknown, legacy: 1 | 2 | null): PreparedRecord {
  const unsafe = unsafeReason(raw);
  if (unsafe) throw new RecordError(unsafe);
  if (!isRecord(raw)) throw new RecordError('Invalid object');
  if (legacy) {
    const conversion: LegacyConversion = convertLegacyItem(raw, legacy);
    return { record: conversion.record, mayLoad: 'src' in conversion.record, changed: false, legacy: true, fitTo: conversion.fitTo };
  }
  if (typeof raw.type !== 'string') throw new RecordError('Missing object type');
  if (!isDrawableType(raw.type)) throw new RecordError('Object unavailable');
  const { copy: record, mayLoad } = copyRecord(raw);
  const changed = sanitizeRecord(record);
  return { record, mayLoad, changed, legacy: false };
}

async function reviveRecord(prepared: PreparedRecord, signal: AbortSignal): Promise<RecordOutcome> {
  try {
    const { record, fitTo } = prepared;
    const object = await reviveOne(record, signal, prepared.mayLoad);
    if (prepared.legacy) {
      if (fitTo && object instanceof FabricImage) {
        object.set({
          scaleX: fitTo.width / Math.max(1, object.width),
          scaleY: fitTo.height / Math.max(1, object.height),
        });
      }
      return { object, partial: false };
    }
    if (!hasFiniteBounds(object)) throw new RecordError('Invalid object geometry');
    // Groups drop children that fail to revive; that is a partial read.
    const nestedLoss = objectCount(object) < recordCount(record);
    return { object, partial: prepared.changed || nestedLoss };
  } catch {
    return FAILED;
  }
}

const PAINT_EXTRAS = new Set(['background', 'overlay']);

async function readExtras(json: Rec, signal: AbortSignal): Promise<{ extras: CanvasExtras; ok: boolean }> {
  const source: Rec = {};
  for (const key of ['backgroundImage', 'background', 'overlayImage', 'overlay', 'clipPath']) {
    if (json[key] !== undefined && json[key] !== null) source[key] = json[key];
  }
  if (Object.keys(source).length === 0) return { extras: {}, ok: true };
  if (unsafeReason(source)) return { extras: {}, ok: false };
  // Colours may be plain strings or paints; images and the clip shape are
  // objects, read like any object record.
  const copy = structuredClone(source);
  try {
    for (const [key, value] of Object.entries(copy)) {
      if (PAINT_EXTRAS.has(key)) {
        if (!isCanvasPaint(value)) return { extras: {}, ok: false };
      } else if (!isRecord(value) || sanitizeRecord(value)) {
        return { extras: {}, ok: false };
      }
    }
    const revived = await util.enlivenObjectEnlivables<Rec>(copy, { signal });
    const objects = Object.entries(revived).filter(([key]) => !PAINT_EXTRAS.has(key)).map(([, value]) => value);
    if (!objects.every((value) => value instanceof FabricObject && hasFiniteBounds(value))) return { extras: {}, ok: false };
    return { extras: revived as CanvasExtras, ok: true };
  } catch {
    return { extras: {}, ok: false };
  }
}

const SLICE_MS = 40;
const nextTask = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

/**
 * How long an open may work on its records before it reports the drawing as
 * too large to show. The per-text limits keep every file within the size limit
 * well inside it on a working machine (22 MB of text boxes: 17 s in the
 * application with the machine loaded ten times over, bench/text); it is the
 * backstop, and a later open or tab gives up a long load at any time.
 */
export const DEFAULT_READ_WORK_LIMIT_MS = 60_000;

/** The read was given up for a later open or tab switch. */
export class ReadCancelled extends DocumentError {
  constructor() { super('Open cancelled'); }
}

export interface ReadOptions {
  /** Ends the read at its next slice with ReadCancelled. */
  signal?: AbortSignal;
  workLimitMs?: number;
}

/**
 * Revives the records one after another, handing the event loop back between
 * slices: building thousands of objects (text layout above all) is
 * synchronous work that would otherwise hold the page, its busy state and its
 * input for the whole load. A revival that only computes finishes within its
 * slice; one that loads an image goes on concurrently. Fills `outcomes` in
 * record order as it goes, so that a caller can let go of what was revived.
 */
async function reviveInSlices(
  records: readonly unknown[], legacy: 1 | 2 | null, loads: AbortSignal, options: ReadOptions,
  outcomes: Promise<RecordOutcome>[],
): Promise<void> {
  const workLimit = options.workLimitMs ?? DEFAULT_READ_WORK_LIMIT_MS;
  const began = performance.now();
  let sliceStart = began;
  for (const raw of records) {
    let prepared: PreparedRecord | null = null;
    try {
      prepared = prepareRecord(raw, legacy);
    } catch {
      outcomes.push(Promise.resolve(FAILED));
    }
    if (prepared) {
      const outcome = reviveRecord(prepared, loads);
      outcomes.push(outcome);
      if (!prepared.mayLoad) await outcome;
    }
    const now = performance.now();
    if (now - sliceStart >= SLICE_MS) {
      if (now - began > workLimit) throw new DocumentError('Document too large');
      await nextTask();
      if (options.signal?.aborted) throw new ReadCancelled();
      sliceStart = performance.now();
    }
  }
}

/**
 * Reads a parsed drawing document of any version into live objects. Never
 * throws for a bad object record: it is dropped and the result is partial.
 * Throws a DocumentError for a document that cannot be read at all, that
 * holds a text beyond the per-text limits, or whose records take longer than
 * the work limit ("Document too large"), and ReadCancelled when cancelled.
 */
export async function readDrawingDocument(
  value: unknown, timeLimitMs = DEFAULT_READ_TIME_LIMIT_MS, options: ReadOptions = {},
): Promise<ReadResult> {
  registerDocumentFormat();
  if (options.signal?.aborted) throw new ReadCancelled();
  if (!isRecord(value)) throw new DocumentError('Invalid document');
  const legacy = legacyVersion(value);
  if (!legacy && value.version !== 3 && value.version !== 4) throw new DocumentError('Unsupported document version');
  const json = legacy ? null : canvasRecord(value);
  const records = legacy === 1 ? (value.strokes as unknown[]) : legacy === 2 ? (value.items as unknown[]) : (json!.objects as unknown[]);
  if (records.length > MAX_RECORDS || textVolumeExceeded(records)) throw new DocumentError('Document too large');

  let partial = false;
  let background = resolvePaperName(value.background);
  if (value.background !== undefined && !background) partial = true;
  background ??= legacy ? 'white' : 'paper';

  let viewport: Viewport | undefined;
  if (value.viewport !== undefined) {
    const read = readViewport(value.viewport);
    if (read) viewport = read;
    else partial = true;
  }

  const timer = new AbortController();
  const timeout = setTimeout(() => timer.abort(), timeLimitMs);
  const started: Promise<RecordOutcome>[] = [];
  try {
    await reviveInSlices(records, legacy, timer.signal, options, started);
    const outcomes = await Promise.all(started);
    const objects: FabricObject[] = [];
    let skipped = 0;
    for (const outcome of outcomes) {
      if (outcome.partial) partial = true;
      if (outcome.object) objects.push(outcome.object);
      else skipped += 1;
    }
    let extras: CanvasExtras = {};
    if (json) {
      const read = await readExtras(json, timer.signal);
      extras = read.extras;
      if (!read.ok) partial = true;
    }
    normalizeIdentities(objects);
    return { objects, extras, background, viewport, partial, migrated: legacy !== null, skipped };
  } catch (error) {
    // Given up part way: image loads still running stop, and what was revived is let go.
    timer.abort();
    void Promise.all(started).then((outcomes) => {
      for (const { object } of outcomes) {
        try {
          object?.dispose();
        } catch {
          // Never shown; nothing is owed.
        }
      }
    });
    throw error;
  } finally {
    clearTimeout(timeout);
  }
}
