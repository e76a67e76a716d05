// What the start screen lists in each section: pure functions from the
// stored lists, a folder's entries, the filter and the sort to items.

import { displayName, drawingTitle, parentPath, tildePath } from './paths';
import type { RecentEntry } from './recent-store';
import type { FileEntry } from './workspaces';

export type SortOrder = 'recent' | 'name';

export interface DrawingItem {
  path: string;
  name: string;
  /** The "~" form of the folder holding it. */
  folder: string;
  openedAt: number | null;
  background?: string;
  thumb?: string;
  starred: boolean;
  /** Shown from the recent list (it has a remove button and menu item). */
  fromRecent: boolean;
}

export interface FolderChip {
  path: string;
  name: string;
}

function matches(filter: string, ...texts: string[]): boolean {
  const needle = filter.trim().toLocaleLowerCase();
  return needle === '' || texts.some((text) => text.toLocaleLowerCase().includes(needle));
}

function byName(language: string): (a: DrawingItem, b: DrawingItem) => number {
  const collator = new Intl.Collator(language, { numeric: true, sensitivity: 'base' });
  return (a, b) => collator.compare(a.name, b.name) || (a.path < b.path ? -1 : a.path > b.path ? 1 : 0);
}

/** Newest first; never-opened drawings last (in their given order). */
function byRecency(a: DrawingItem, b: DrawingItem): number {
  return (b.openedAt ?? -Infinity) - (a.openedAt ?? -Infinity) || 0;
}

function item(path: string, entry: RecentEntry | undefined, starred: ReadonlySet<string>, fromRecent: boolean, name: string): DrawingItem {
  return {
    path, name, folder: tildePath(parentPath(path)), openedAt: entry ? entry.openedAt : null,
    background: entry?.background, thumb: entry?.thumb, starred: starred.has(path), fromRecent,
  };
}

export interface ListContext {
  recent: readonly RecentEntry[];
  starred: readonly string[];
  filter: string;
  sort: SortOrder;
  /** The interface language, for comparing names. */
  language: string;
}

function sorted(items: DrawingItem[], context: ListContext): DrawingItem[] {
  return context.sort === 'name' ? items.sort(byName(context.language)) : items.sort(byRecency);
}

export function recentItems(context: ListContext): DrawingItem[] {
  const starred = new Set(context.starred);
  const items = context.recent.filter((entry) => matches(context.filter, entry.name, entry.path))
    .map((entry) => item(entry.path, entry, starred, true, entry.name));
  // The stored order is the recency order.
  return context.sort === 'name' ? items.sort(byName(context.language)) : items;
}

export function starredItems(context: ListContext): DrawingItem[] {
  const starred = new Set(context.starred);
  const byPath = new Map(context.recent.map((entry) => [entry.path, entry]));
  const items = context.starred.map((path) => {
    const entry = byPath.get(path);
    return item(path, entry, starred, false, entry?.name ?? drawingTitle(path));
  }).filter((candidate) => matches(context.filter, candidate.name, candidate.path));
  return sorted(items, context);
}

export function folderItems(entries: readonly FileEntry[], context: ListContext): { chips: FolderChip[]; drawings: DrawingItem[] } {
  const starred = new Set(context.starred);
  const byPath = new Map(context.recent.map((entry) => [entry.path, entry]));
  const chips = entries.filter((entry) => entry.folder && matches(context.filter, entry.name))
    .map((entry) => ({ path: entry.path, name: entry.name }));
  const drawings = entries.filter((entry) => !entry.folder)
    .map((entry) => item(entry.path, byPath.get(entry.path), starred, false, displayName(entry.name)))
    .filter((candidate) => matches(context.filter, candidate.name));
  return { chips, drawings: sorted(drawings, context) };
}
