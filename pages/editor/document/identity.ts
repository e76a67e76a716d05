const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

export function isIdentity(value: unknown): value is string {
  return typeof value === 'string' && UUID.test(value);
}

export function newIdentity(): string {
  return crypto.randomUUID();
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
 * Returns how many identities changed.
 */
export function normalizeIdentities(roots: Iterable<unknown>): number {
  const seen = new Set<string>();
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
