import type { DrawingDocument } from '../document/writer';

export const LAUNCHER_TAB_ID = 'tab-launcher';
export const DEFAULT_MAX_TABS = 20;

/**
 * One tab of the editor. For the active drawing tab every field but `doc`
 * and `viewport` is live; those two are filled when the tab is parked.
 */
export interface EditorTab {
  id: string;
  kind: 'launcher' | 'canvas';
  path: string | null;
  stamp: string;
  name: string;
  doc: DrawingDocument;
  revision: number;
  savedRevision: number;
  autoBlocked: boolean;
  viewport?: number[];
  /** The documentId written into the file; taken from the document on load. */
  documentId: string;
}

/** A drawing to show in a tab. */
export interface OpenRequest {
  doc: DrawingDocument;
  path: string | null;
  stamp: string;
  name: string;
  /** Whether a pristine active tab may take the document (default yes). */
  reuse?: boolean;
  fit?: boolean;
}

export type NewTabFields = Pick<EditorTab, 'path' | 'stamp' | 'name' | 'doc'>;

export function isDirty(tab: EditorTab): boolean {
  return tab.kind === 'canvas' && tab.revision !== tab.savedRevision;
}

/** Counts objects, and strokes or items in the older formats. */
export function documentIsEmpty(doc: DrawingDocument): boolean {
  const json = doc.json;
  if (json && typeof json === 'object' && Array.isArray(json.objects) && json.objects.length > 0) return false;
  if (typeof json === 'string' && json.trim() !== '') {
    try {
      const parsed = JSON.parse(json) as { objects?: unknown[] };
      if (Array.isArray(parsed.objects) && parsed.objects.length > 0) return false;
    } catch {
      return false;
    }
  }
  for (const legacy of ['strokes', 'items']) {
    const list = doc[legacy];
    if (Array.isArray(list) && list.length > 0) return false;
  }
  return true;
}

/** Pristine: unbound, never edited and empty; such a tab may be reused. */
export function isPristine(tab: EditorTab, liveObjectCount?: number): boolean {
  if (tab.kind !== 'canvas' || tab.path !== null || tab.revision !== 0 || tab.savedRevision !== 0) return false;
  return liveObjectCount !== undefined ? liveObjectCount === 0 : documentIsEmpty(tab.doc);
}

/** `maxOpenTabs` as the editor uses it: 1..100, 20 for zero or a non-number. */
export function clampMaxTabs(value: unknown): number {
  const number = typeof value === 'number' ? value : Number.NaN;
  if (!Number.isFinite(number) || number === 0) return DEFAULT_MAX_TABS;
  return Math.min(100, Math.max(1, Math.trunc(number)));
}

export function displayName(name: string): string {
  return name.replace(/\.(quillmark|driftpad)$/i, '');
}

export interface TabMenuState {
  close: boolean;
  closeOthers: boolean;
  closeRight: boolean;
  reveal: boolean;
}

/** The tabs in strip order and which one is active. */
export class TabSet {
  private list: EditorTab[] = [];
  private activeTabId: string | null = null;
  private counter = 0;

  get tabs(): readonly EditorTab[] { return this.list; }
  get activeId(): string | null { return this.activeTabId; }
  get active(): EditorTab | null { return this.find(this.activeTabId); }
  get drawingTabs(): EditorTab[] { return this.list.filter((tab) => tab.kind === 'canvas'); }
  get launcher(): EditorTab | null { return this.find(LAUNCHER_TAB_ID); }

  find(id: string | null): EditorTab | null {
    return this.list.find((tab) => tab.id === id) ?? null;
  }

  findByPath(path: string): EditorTab | null {
    return this.list.find((tab) => tab.kind === 'canvas' && tab.path === path) ?? null;
  }

  indexOf(id: string): number {
    return this.list.findIndex((tab) => tab.id === id);
  }

  setActive(id: string | null): void {
    this.activeTabId = id;
  }

  /** Appends a drawing tab; ids only grow, even after tabs close. */
  appendCanvas(fields: NewTabFields, documentId: string): EditorTab {
    this.counter += 1;
    const tab: EditorTab = {
      id: `tab-${this.counter}`, kind: 'canvas', ...fields,
      revision: 0, savedRevision: 0, autoBlocked: false, documentId,
    };
    this.list.push(tab);
    return tab;
  }

  /** The start tab, appended at the end of the strip when missing. */
  ensureLauncher(name: string, doc: DrawingDocument): EditorTab {
    const existing = this.launcher;
    if (existing) return existing;
    const tab: EditorTab = {
      id: LAUNCHER_TAB_ID, kind: 'launcher', path: null, stamp: '', name, doc,
      revision: 0, savedRevision: 0, autoBlocked: false, documentId: '',
    };
    this.list.push(tab);
    return tab;
  }

  remove(id: string): number {
    const index = this.indexOf(id);
    if (index >= 0) this.list.splice(index, 1);
    if (this.activeTabId === id) this.activeTabId = null;
    return index;
  }

  /** The next or previous tab in strip order, wrapping; null with fewer than two. */
  neighbour(step: 1 | -1): EditorTab | null {
    if (this.list.length < 2) return null;
    const index = Math.max(0, this.indexOf(this.activeTabId ?? ''));
    return this.list[(index + step + this.list.length) % this.list.length];
  }

  /** The start tab has no close button while it is the only tab. */
  closable(tab: EditorTab): boolean {
    return !(tab.kind === 'launcher' && this.list.length === 1);
  }

  menuState(id: string): TabMenuState {
    const tab = this.find(id);
    const index = this.indexOf(id);
    return {
      close: !!tab && this.closable(tab),
      closeOthers: this.list.length > 1,
      closeRight: index >= 0 && index < this.list.length - 1,
      reveal: !!tab?.path,
    };
  }

  /** Whether one more drawing tab fits under the limit; the start tab never counts. */
  hasRoomFor(limit: number): boolean {
    return this.drawingTabs.length < Math.max(1, limit);
  }
}
