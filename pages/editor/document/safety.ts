const FORBIDDEN_KEYS = new Set(['__proto__', 'prototype', 'constructor']);
const MAX_VALUES = 500_000;
const MAX_DEPTH = 40;

/**
 * Checks a value tree from outside before anything revives it. Returns the
 * reason it is refused, or null when it is safe.
 */
export function unsafeReason(root: unknown): string | null {
  let visited = 0;
  const path = new Set<object>();
  const walk = (value: unknown, depth: number): string | null => {
    visited += 1;
    if (visited > MAX_VALUES) return 'Document too complex';
    if (typeof value === 'number') return Number.isFinite(value) ? null : 'Invalid geometry';
    if (!value || typeof value !== 'object') return null;
    if (depth > MAX_DEPTH) return 'Document too complex';
    if (path.has(value)) return 'Circular document';
    path.add(value);
    try {
      if (Array.isArray(value)) {
        for (const item of value) {
          const reason = walk(item, depth + 1);
          if (reason) return reason;
        }
        return null;
      }
      for (const key of Object.keys(value)) {
        if (FORBIDDEN_KEYS.has(key)) return 'Invalid property';
        const reason = walk((value as Record<string, unknown>)[key], depth + 1);
        if (reason) return reason;
      }
      // JSON.parse makes "__proto__" an own key that Object.keys lists; a
      // hand-built object may hide it, so look for it directly too.
      if (Object.hasOwn(value, '__proto__')) return 'Invalid property';
      return null;
    } finally {
      path.delete(value);
    }
  };
  return walk(root, 0);
}
