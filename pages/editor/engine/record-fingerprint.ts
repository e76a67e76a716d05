import { FabricObject } from 'fabric';
import { CUSTOM_PROPERTIES } from '../document/properties';

/**
 * What an object's record is made of, read straight off the live object:
 * every property its record writes, by value (nested values by identity,
 * except the few that are changed in place, which are read as JSON text),
 * group members and clip shapes walked into. Equal readings give an equal
 * record.
 *
 * Events and the library's setter both miss changes that reach the record
 * (typed text, positions set by origin, connector routes rewritten in
 * place), so the properties themselves are compared.
 */

type Live = FabricObject & Record<string, unknown> & {
  _objects?: FabricObject[];
  _originalElement?: unknown;
  _element?: unknown;
};

/** Keys a record may write only sometimes, and the program's own, which it writes when set. */
const ALWAYS_READ = ['clipPath', 'path', 'resizeFilter', 'layoutManager', 'excludeFromExport', 'includeDefaultValues', ...CUSTOM_PROPERTIES];
/** Values that are changed in place rather than replaced. */
const READ_AS_JSON = new Set(['styles', 'driftpadConnection', 'driftpadMindTopic']);

/** How a key is read: most by value, a few specially. */
const enum Read { Value, Members, Nested, Json, Element, Filters, ResizeFilter, Layout }

function readOf(key: string): Read {
  switch (key) {
    case 'objects': return Read.Members;
    case 'clipPath': case 'path': return Read.Nested;
    case 'src': case 'crossOrigin': return Read.Element;
    case 'filters': return Read.Filters;
    case 'resizeFilter': return Read.ResizeFilter;
    case 'layoutManager': return Read.Layout;
    default: return READ_AS_JSON.has(key) ? Read.Json : Read.Value;
  }
}

/** A class's keys and how each is read; `read` once any reading has walked it. */
interface Plan { keys: string[]; reads: Read[]; read: boolean }

const plans = new Map<unknown, Plan>();
let keysEpoch = 0;

/**
 * Rises whenever the key list of a class that readings have walked grows: those
 * readings no longer line up. A class met for the first time changes no reading,
 * so the first image in a drawing of paths does not send every record to be
 * written again.
 */
export const fingerprintEpoch = (): number => keysEpoch;

function planOf(object: FabricObject): Plan {
  let plan = plans.get(object.constructor);
  if (!plan) {
    plan = { keys: [], reads: [], read: false };
    for (const key of ALWAYS_READ) addKey(plan, key);
    plans.set(object.constructor, plan);
  }
  return plan;
}

function addKey(plan: Plan, key: string): void {
  plan.keys.push(key);
  plan.reads.push(readOf(key));
  if (plan.read) keysEpoch += 1;
}

/** Adds the keys `record` wrote for `object` (and its members) to their classes' lists. */
export function learnKeys(object: FabricObject, record: Record<string, unknown>): void {
  const plan = planOf(object);
  for (const key in record) {
    if (key !== 'type' && key !== 'version' && !plan.keys.includes(key)) addKey(plan, key);
  }
  const live = object as Live;
  const members = record.objects;
  if (Array.isArray(members) && live._objects) {
    const written = live._objects.filter((child) => !child.excludeFromExport);
    written.forEach((child, i) => { if (members[i]) learnKeys(child, members[i] as Record<string, unknown>); });
  }
  for (const key of ['clipPath', 'path']) {
    const nested = live[key];
    if (nested instanceof FabricObject && record[key] && typeof record[key] === 'object' && !Array.isArray(record[key])) {
      learnKeys(nested, record[key] as Record<string, unknown>);
    }
  }
}

function json(value: unknown): string | undefined {
  if (value === undefined) return undefined;
  // Most texts carry no character styles: no need to write them out.
  if (value !== null && typeof value === 'object' && !Array.isArray(value)) {
    let empty = true;
    for (const _key in value) { empty = false; break; }
    if (empty && Object.getPrototypeOf(value) === Object.prototype) return '{}';
  }
  return JSON.stringify(value);
}

// The walk's cursor: readings are taken one at a time, start to end.
let out: unknown[] = [];
let at = 0;
let comparing = false;

/** Writes `value` at the cursor, or with `comparing` answers whether it is what the cursor holds. */
function put(value: unknown): boolean {
  if (!comparing) {
    out[at++] = value;
    return true;
  }
  const held = out[at++];
  // NaN reads as itself.
  return value === held || (value !== value && held !== held);
}

/** Reads `object` at the cursor; false as soon as a compared value differs. */
function walk(object: FabricObject): boolean {
  const live = object as Live;
  if (!put(object.constructor)) return false;
  const plan = planOf(object);
  plan.read = true;
  const { keys, reads } = plan;
  for (let k = 0; k < keys.length; k++) {
    const value = live[keys[k]];
    switch (reads[k]) {
      case Read.Value:
        if (!put(value)) return false;
        break;
      case Read.Members: {
        const members = live._objects ?? [];
        if (!put(members.length)) return false;
        for (const member of members) if (!walk(member)) return false;
        break;
      }
      case Read.Nested:
        if (value instanceof FabricObject) {
          if (!put(FabricObject) || !walk(value)) return false;
        } else if (!put(value)) return false;
        break;
      case Read.Json:
        if (!put(json(value))) return false;
        break;
      case Read.Element:
        if (!put(live._originalElement) || !put(live._element)) return false;
        break;
      case Read.Filters: {
        const filters = value as ({ toObject(): unknown } | undefined)[] | undefined;
        if (!put(value) || !put(json(filters?.map((filter) => filter?.toObject())))) return false;
        break;
      }
      case Read.ResizeFilter:
        if (!put(value) || !put(json((value as { toObject(): unknown } | undefined)?.toObject()))) return false;
        break;
      case Read.Layout:
        if (!put(value) || !put((value as { strategy?: unknown } | undefined)?.strategy)) return false;
        break;
    }
  }
  return true;
}

function run(object: FabricObject, reading: unknown[], compare: boolean): boolean {
  out = reading;
  at = 0;
  comparing = compare;
  try {
    return walk(object) && (!compare || at === reading.length);
  } finally {
    out = [];
  }
}

/** The reading of `object`. */
export function readFingerprint(object: FabricObject): unknown[] {
  const reading: unknown[] = [];
  run(object, reading, false);
  return reading;
}

/** Whether `object` still reads as `reading`. */
export function matchesFingerprint(object: FabricObject, reading: readonly unknown[]): boolean {
  return run(object, reading as unknown[], true);
}
