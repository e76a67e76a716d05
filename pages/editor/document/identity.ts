const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

export function isIdentity(value: unknown): value is string {
  return typeof value === 'string' && UUID.test(value);
}

const POOL_IDS = 256;
let pool = new Uint8Array(0);
let poolAt = 0;

/**
 * A random version-4 UUID. randomUUID exists only in secure contexts, so
 * elsewhere the bytes come from getRandomValues, drawn in batches because a
 * load may need ten thousand identities.
 */
export function newIdentity(): string {
  if (typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  if (poolAt + 16 > pool.length) {
    pool = crypto.getRandomValues(new Uint8Array(16 * POOL_IDS));
    poolAt = 0;
  }
  const bytes = pool.subarray(poolAt, poolAt + 16);
  poolAt += 16;
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** Anything that can carry an identity and may hold children or a clip shape. */
export interface IdentityCarrier {
  driftpadId?: unknown;
  clipPath?: unknown;
}

function children(node: object): unknown[] {
  const nested = (node as { _objects?: unknown; objects?: unknown })._objects
    ?? (node as { objects?: unknown }).objects;
  return Array.isArray(nested) ? nested : [];
}

/**
 * Gives a fresh identity to every object whose identity is missing, malformed
 * or already taken earlier in stacking order (depth first, children and clip
 * shapes included). Works on live objects and on plain records alike.
 * `below`: objects stacked under `roots` whose identities are already normal;
 * they are walked only when a root brings an identity of its own that could
 * clash with theirs. Returns how many identities changed.
 */
export function normalizeIdentities(roots: Iterable<unknown>, below?: Iterable<unknown>): number {
  const seen = new Set<string>();
  if (below) {
    const list = [...roots];
    roots = list;
    if (list.some(carriesIdentity)) collectIdentities(below, seen);
  }
  let changed = 0;
  const visit = (node: unknown): void => {
    if (!node || typeof node !== 'object') return;
    const carrier = node as IdentityCarrier;
    if (!isIdentity(carrier.driftpadId) || seen.has(carrier.driftpadId)) {
      carrier.driftpadId = newIdentity();
      changed += 1;
    }
    seen.add(carrier.driftpadId as string);
    for (const child of children(node)) visit(child);
    if (carrier.clipPath && typeof carrier.clipPath === 'object') visit(carrier.clipPath);
  };
  for (const root of roots) visit(root);
  return changed;
}

function carriesIdentity(node: unknown): boolean {
  if (!node || typeof node !== 'object') return false;
  const carrier = node as IdentityCarrier;
  if (carrier.driftpadId !== undefined) return true;
  if (children(node).some(carriesIdentity)) return true;
  return !!carrier.clipPath && typeof carrier.clipPath === 'object' && carriesIdentity(carrier.clipPath);
}

function collectIdentities(roots: Iterable<unknown>, into: Set<string>): void {
  for (const node of roots) {
    if (!node || typeof node !== 'object') continue;
    const id = (node as IdentityCarrier).driftpadId;
    if (typeof id === 'string') into.add(id);
    collectIdentities(children(node), into);
    const clip = (node as IdentityCarrier).clipPath;
    if (clip && typeof clip === 'object') collectIdentities([clip], into);
  }
}
