// The recent and starred drawings, kept in local storage. Both lists are
// newest first and follow a drawing through a rename.

import { drawingTitle } from './paths';

export interface RecentEntry {
  path: string;
  name: string;
  openedAt: number;
  background?: string;
  thumb?: string;
}

export const RECENT_KEY = 'recent-drawings';
export const STARRED_KEY = 'starred-drawings';
export const RECENT_LIMIT = 24;
/** When storage is full, only this many entries keep their thumbnails. */
const THUMBS_WHEN_FULL = 8;

function readArray(store: Storage | null, key: string): unknown[] {
  try {
    const parsed: unknown = JSON.parse(store?.getItem(key) ?? '[]');
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

function asEntry(value: unknown): RecentEntry | null {
  if (!value || typeof value !== 'object') return null;
  const record = value as Record<string, unknown>;
  if (typeof record.path !== 'string' || !record.path) return null;
  const entry: RecentEntry = {
    path: record.path,
    name: typeof record.name === 'string' ? record.name : drawingTitle(record.path),
    openedAt: Number.isFinite(record.openedAt) ? Number(record.openedAt) : 0,
  };
  if (typeof record.background === 'string') entry.background = record.background;
  if (typeof record.thumb === 'string') entry.thumb = record.thumb;
  return entry;
}

export class RecentStore {
  /** The list as last parsed, with the text it came from: thumbnails make it large. */
  private parsed: { text: string | null; entries: RecentEntry[] } | null = null;

  constructor(private readonly store: Storage | null) {}

  recent(): RecentEntry[] {
    let text: string | null = null;
    try {
      text = this.store?.getItem(RECENT_KEY) ?? null;
    } catch { /* storage off */ }
    if (this.parsed?.text === text) return this.parsed.entries.map((entry) => ({ ...entry }));
    const seen = new Set<string>();
    const entries: RecentEntry[] = [];
    for (const value of readArray(this.store, RECENT_KEY)) {
      const entry = asEntry(value);
      if (!entry || seen.has(entry.path)) continue;
      seen.add(entry.path);
      entries.push(entry);
    }
    this.parsed = { text, entries: entries.slice(0, RECENT_LIMIT) };
    return this.parsed.entries.map((entry) => ({ ...entry }));
  }

  starred(): string[] {
    return [...new Set(readArray(this.store, STARRED_KEY).filter((value): value is string => typeof value === 'string' && value !== ''))];
  }

  isStarred(path: string): boolean {
    return this.starred().includes(path);
  }

  /** Puts a drawing first; a missing paper or thumbnail keeps the old entry's. */
  record(path: string, details: { background?: string; thumb?: string } = {}, now: number = Date.now()): void {
    const old = this.recent();
    const previous = old.find((entry) => entry.path === path);
    const entry: RecentEntry = { path, name: drawingTitle(path), openedAt: now };
    const background = details.background ?? previous?.background;
    const thumb = details.thumb ?? previous?.thumb;
    if (background !== undefined) entry.background = background;
    if (thumb !== undefined) entry.thumb = thumb;
    this.writeRecent([entry, ...old.filter((other) => other.path !== path)].slice(0, RECENT_LIMIT));
  }

  remove(path: string): void {
    this.writeRecent(this.recent().filter((entry) => entry.path !== path));
  }

  clear(): void {
    this.writeRecent([]);
  }

  toggleStar(path: string): boolean {
    const starred = this.starred();
    const next = starred.includes(path) ? starred.filter((other) => other !== path) : [path, ...starred];
    this.write(STARRED_KEY, JSON.stringify(next));
    return next.includes(path);
  }

  /** A drawing given a new name keeps its place in both lists. */
  rename(oldPath: string, newPath: string): void {
    if (oldPath === newPath) return;
    const entries = this.recent().filter((entry) => entry.path !== newPath)
      .map((entry) => (entry.path === oldPath ? { ...entry, path: newPath, name: drawingTitle(newPath) } : entry));
    this.writeRecent(entries);
    const starred = this.starred().filter((path) => path !== newPath).map((path) => (path === oldPath ? newPath : path));
    this.write(STARRED_KEY, JSON.stringify(starred));
  }

  /** Full storage drops thumbnails: first past the eighth entry, then all of them. */
  private writeRecent(entries: RecentEntry[]): void {
    const withoutThumbs = (from: number) => entries.map((entry, i) => {
      if (i < from || entry.thumb === undefined) return entry;
      const { thumb: _dropped, ...rest } = entry;
      return rest;
    });
    for (const attempt of [entries, withoutThumbs(THUMBS_WHEN_FULL), withoutThumbs(0)]) {
      if (this.write(RECENT_KEY, JSON.stringify(attempt))) return;
    }
  }

  private write(key: string, text: string): boolean {
    try {
      this.store?.setItem(key, text);
      return true;
    } catch {
      return false;
    }
  }
}
