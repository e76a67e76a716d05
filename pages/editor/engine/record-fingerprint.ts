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

const keysByClass = new Map<unknown, string[]>();
let keysEpoch = 0;

/** Rises whenever a class's key list grows: readings taken before no longer line up. */
export const fingerprintEpoch = (): number => keysEpoch;

function keysOf(object: FabricObject): string[] {
  let keys = keysByClass.get(object.constructor);
  if (!keys) {
    keys = [...ALWAYS_READ];
    keysByClass.set(object.constructor, keys);
    keysEpoch += 1;
  }
  return keys;
}

/** Adds the keys `record` wrote for `object` (and its members) to their classes' lists. */
export function learnKeys(object: FabricObject, record: Record<string, unknown>): void {
  const keys = keysOf(object);
  for (const key in record) {
    if (key === 'type' || key === 'version' || keys.includes(key)) continue;
    keys.push(key);
    keysEpoch += 1;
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

const json = (value: unknown): string | undefined => (value === undefined ? undefined : JSON.stringify(value));

/** Appends the reading of `object` to `out`. */
export function readFingerprint(object: FabricObject, out: unknown[]): void {
  const live = object as Live;
  out.push(object.constructor);
  for (const key of keysOf(object)) {
    const value = live[key];
    if (key === 'objects') {
      const members = live._objects ?? [];
      out.push(members.length);
      for (const member of members) readFingerprint(member, out);
    } else if (value instanceof FabricObject) {
      out.push(FabricObject);
      readFingerprint(value, out);
    } else if (READ_AS_JSON.has(key)) {
      out.push(json(value));
    } else if (key === 'src' || key === 'crossOrigin') {
      out.push(live._originalElement, live._element);
    } else if (key === 'filters') {
      const filters = value as ({ toObject(): unknown } | undefined)[] | undefined;
      out.push(value, json(filters?.map((filter) => filter?.toObject())));
    } else if (key === 'resizeFilter') {
      out.push(value, json((value as { toObject(): unknown } | undefined)?.toObject()));
    } else if (key === 'layoutManager') {
      out.push(value, (value as { strategy?: unknown } | undefined)?.strategy);
    } else {
      out.push(value);
    }
  }
}

/** Whether two readings are the same, value by value. */
export function sameFingerprint(a: readonly unknown[], b: readonly unknown[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) {
    const x = a[i];
    const y = b[i];
    // NaN reads as itself.
    if (x !== y && (x === x || y === y)) return false;
  }
  return true;
}
