/**
 * Reading an agent's arguments. The agent writes JSON by hand, so a member
 * of the wrong type is refused with its path named rather than silently
 * replaced by a default; null and absent both mean "not given".
 */

export class ArgumentError extends Error {}

export type Json = Record<string, unknown>;

export const isRecord = (value: unknown): value is Json =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const given = (value: unknown) => value !== undefined && value !== null;

/** A number, or numeric text; undefined when not given. */
export function numberAt(value: unknown, path: string): number | undefined {
  if (!given(value)) return undefined;
  if (typeof value === 'number' && Number.isFinite(value)) return value;
  if (typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value))) return Number(value);
  throw new ArgumentError(`${path} 必须是数字`);
}

export function textAt(value: unknown, path: string): string | undefined {
  if (!given(value)) return undefined;
  if (typeof value === 'string') return value;
  throw new ArgumentError(`${path} 必须是字符串`);
}

export function booleanAt(value: unknown, path: string): boolean | undefined {
  if (!given(value)) return undefined;
  if (typeof value === 'boolean') return value;
  throw new ArgumentError(`${path} 必须是布尔值`);
}

/** A colour member: text, where "transparent" and "" mean none. */
export function paintAt(value: unknown, path: string): string | undefined {
  const text = textAt(value, path);
  if (text === undefined) return undefined;
  return text === 'transparent' ? '' : text;
}

/** Text that is not blank, else undefined (the Part's "non-blank text"). */
export function nonBlank(value: unknown): string | undefined {
  return typeof value === 'string' && value.trim() !== '' ? value.trim() : undefined;
}

/** The most items one call may carry: beyond this a call would stall the page for seconds. */
export const MAX_ITEMS = 2000;

/** A non-empty list of at most MAX_ITEMS items; `empty` is the Part's message for a missing or empty one. */
export function listAt(value: unknown, name: string, empty: string): unknown[] {
  if (!Array.isArray(value) || value.length === 0) throw new ArgumentError(empty);
  if (value.length > MAX_ITEMS) throw new ArgumentError(`${name} 一次最多 ${MAX_ITEMS} 项，收到 ${value.length} 项`);
  return value;
}
