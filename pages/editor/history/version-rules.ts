import type { DrawingDocument } from '../document/writer';

/** One checkpoint of a saved drawing; its text is kept apart in the "contents" store. */
export interface VersionRecord {
  id: string;
  documentId: string;
  /** Milliseconds since 1970. */
  time: number;
  /** Empty for automatic versions. */
  label: string;
  digest: string;
  /** Size of the stored content. */
  bytes: number;
  /** Thumbnail data URL; empty when the drawing had nothing to show. */
  preview: string;
}

export const AUTOMATIC_INTERVAL_MS = 5 * 60 * 1000;
export const MAX_AUTOMATIC_VERSIONS = 20;
export const MAX_AUTOMATIC_BYTES = 64 * 1024 * 1024;
export const MAX_LABEL_LENGTH = 60;

/** The trimmed name of a named version, or null when it is empty or longer than 60 characters. */
export function versionLabel(raw: string): string | null {
  const label = raw.trim();
  const length = [...label].length;
  return length >= 1 && length <= MAX_LABEL_LENGTH ? label : null;
}

/** Lowercase hex SHA-256 of the paper and canvas: a view change alone makes no new version. */
export async function documentDigest(doc: Pick<DrawingDocument, 'background' | 'json'>): Promise<string> {
  const bytes = new TextEncoder().encode(JSON.stringify([doc.background, doc.json]));
  const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(hash, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

/**
 * The automatic versions to delete once `added` joins `existing` (newest
 * first): beyond the 20th, or beyond 64 MiB in all while keeping at least the
 * newest one. Named versions neither count nor go.
 */
export function prunedVersionIds(added: VersionRecord, existing: readonly VersionRecord[]): string[] {
  const doomed: string[] = [];
  let count = 0;
  let total = 0;
  for (const version of [added, ...existing]) {
    if (version.label) continue;
    count += 1;
    total += version.bytes;
    if (count > MAX_AUTOMATIC_VERSIONS || (count > 1 && total > MAX_AUTOMATIC_BYTES)) doomed.push(version.id);
  }
  return doomed;
}

/** Whether a stored value is a usable version record (a damaged one is left out of lists). */
export function isVersionRecord(value: unknown): value is VersionRecord {
  if (!value || typeof value !== 'object') return false;
  const record = value as Record<string, unknown>;
  return typeof record.id === 'string' && record.id !== ''
    && typeof record.documentId === 'string'
    && typeof record.time === 'number' && Number.isFinite(record.time)
    && typeof record.label === 'string'
    && typeof record.digest === 'string'
    && typeof record.bytes === 'number' && Number.isFinite(record.bytes) && record.bytes >= 0
    && (record.preview === undefined || typeof record.preview === 'string');
}

/** Newest first; equal times keep a stable order by id. */
export function newestFirst(a: VersionRecord, b: VersionRecord): number {
  return b.time - a.time || (a.id < b.id ? 1 : a.id > b.id ? -1 : 0);
}

/**
 * The name of a tab opened from a version: the drawing's name without its
 * extension, " · ", then the label or the shown date, with path separators
 * and colons made harmless for a later file name.
 */
export function versionCopyName(drawingName: string, versionLabelOrDate: string): string {
  const base = drawingName.replace(/\.(quillmark|driftpad|json)$/i, '');
  return `${base} · ${versionLabelOrDate.replace(/[\\/:]/g, '-')}`;
}
