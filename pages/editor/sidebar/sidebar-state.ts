// What the sidebar keeps in local storage: which folders are open, whether
// the sidebar is pinned, and its width.

export const PIN_KEY = 'studio-sidebar-pinned';
export const WIDTH_KEY = 'studio-sidebar-width';
export const DEFAULT_WIDTH = 248;
export const MIN_WIDTH = 210;
export const MAX_WIDTH = 360;

export function expansionKey(projectId: string, folder: string): string {
  return `expanded:${projectId}:${folder}`;
}

/** Roots are open unless closed on purpose; other folders closed unless opened. */
export function isExpanded(store: Storage | null, projectId: string, folder: string, isRoot: boolean): boolean {
  const stored = store?.getItem(expansionKey(projectId, folder)) ?? null;
  return isRoot ? stored !== 'no' : stored === 'yes';
}

export function storeExpanded(store: Storage | null, projectId: string, folder: string, expanded: boolean): void {
  try {
    store?.setItem(expansionKey(projectId, folder), expanded ? 'yes' : 'no');
  } catch { /* storage full or off */ }
}

/** A stored width counts only inside the allowed range. */
export function storedWidth(store: Storage | null): number {
  const width = Number(store?.getItem(WIDTH_KEY));
  return Number.isFinite(width) && width >= MIN_WIDTH && width <= MAX_WIDTH ? width : DEFAULT_WIDTH;
}

export function clampWidth(width: number): number {
  return Math.round(Math.max(MIN_WIDTH, Math.min(MAX_WIDTH, width)));
}
