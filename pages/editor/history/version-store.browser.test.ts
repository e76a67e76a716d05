import { afterEach, describe, expect, it } from 'vitest';
import { openDB } from 'idb';
import type { DrawingDocument } from '../document/writer';
import { HistoryFailure, LocalVersionStore, openVersionDatabase } from './version-store';
import { documentDigest, prunedVersionIds, versionCopyName, versionLabel, type VersionRecord } from './version-rules';

const MINUTE = 60_000;
const T0 = Date.UTC(2026, 0, 5, 9, 0);
let opened: LocalVersionStore[] = [];
let counter = 0;

/** A store on a database of its own, with a clock the test moves. */
function storeAt(name: string, time: { now: number }): LocalVersionStore {
  const store = new LocalVersionStore({ open: () => openVersionDatabase(name), clock: () => time.now });
  opened.push(store);
  return store;
}

function freshName(): string {
  counter += 1;
  return `versions-test-${Date.now()}-${counter}`;
}

function drawing(objects: number, background = 'paper', zoom = 1): DrawingDocument {
  return {
    version: 4, background, viewport: { zoom, x: 0, y: 0 },
    json: { version: '7.4.0', objects: Array.from({ length: objects }, (_, i) => ({ type: 'Rect', left: i * 10 })) },
  };
}

function source(doc: DrawingDocument, documentId = 'doc-a') {
  return { doc, documentId, text: JSON.stringify({ ...doc, documentId }), preview: 'data:image/png;base64,AA==' };
}

afterEach(() => {
  for (const store of opened) store.close();
  opened = [];
});

describe('automatic versions', () => {
  it('records at most one version per five minutes, and none when paper and content are unchanged', async () => {
    const name = freshName();
    const time = { now: T0 };
    const store = storeAt(name, time);
    expect(store.automaticDue('doc-a')).toBe(true);
    expect(await store.recordAutomatic(source(drawing(1)))).not.toBeNull();
    time.now = T0 + 1 * MINUTE;
    expect(store.automaticDue('doc-a')).toBe(false);
    expect(await store.recordAutomatic(source(drawing(2)))).toBeNull();
    // Another page (no memory of its own) still sees the stored version's age, and remembers it.
    time.now = T0 + 4 * MINUTE;
    const other = storeAt(name, time);
    expect(other.automaticDue('doc-a')).toBe(true);
    expect(await other.recordAutomatic(source(drawing(3)))).toBeNull();
    expect(other.automaticDue('doc-a')).toBe(false);
    // Past five minutes, a view change alone is no new version, a content change is.
    time.now = T0 + 6 * MINUTE;
    expect(await storeAt(name, time).recordAutomatic(source(drawing(1, 'paper', 3)))).toBeNull();
    expect(await storeAt(name, time).recordAutomatic(source(drawing(4)))).not.toBeNull();
    const list = await store.list('doc-a');
    expect(list.map((v) => v.time)).toEqual([T0 + 6 * MINUTE, T0]);
    expect(list.every((v) => v.label === '')).toBe(true);
    // Versions belong to their document alone.
    expect(await store.recordAutomatic(source(drawing(1), 'doc-b'))).not.toBeNull();
    expect(await store.list('doc-b')).toHaveLength(1);
  });

  it('keeps two saves in a row from both recording', async () => {
    const time = { now: T0 };
    const store = storeAt(freshName(), time);
    const both = await Promise.all([store.recordAutomatic(source(drawing(1))), store.recordAutomatic(source(drawing(2)))]);
    expect(both.filter(Boolean)).toHaveLength(1);
    expect(await store.list('doc-a')).toHaveLength(1);
  });

  it('stores the written text as its UTF-8 bytes and reads it back', async () => {
    const store = storeAt(freshName(), { now: T0 });
    const saved = { ...source(drawing(2)), text: JSON.stringify({ ...drawing(2), documentId: 'doc-a', note: 'Straße · 東京 🎨' }) };
    const record = (await store.recordAutomatic(saved))!;
    expect(record.bytes).toBe(new TextEncoder().encode(saved.text).length);
    expect(record.digest).toBe(await documentDigest(saved.doc));
    expect(await store.content(record.id)).toBe(saved.text);
  });
});

describe('digest', () => {
  it('is the lowercase hex SHA-256 of [background, json]', async () => {
    const doc: DrawingDocument = { version: 4, background: 'grid', json: { version: '7.4.0', objects: [{ type: 'Rect', left: 1 }] } };
    expect(await documentDigest(doc)).toBe('d44bde8f42aca8f17d196e44c5f67e98d10b4440f50403c29a866e5f3b3e10a2');
    expect(await documentDigest({ ...doc, background: 'white' })).not.toBe(await documentDigest(doc));
  });
});

describe('named versions', () => {
  it.each([
    ['', null], ['   ', null], ['  Draft one  ', 'Draft one'], ['x'.repeat(60), 'x'.repeat(60)],
    ['x'.repeat(61), null], ['🎨'.repeat(60), '🎨'.repeat(60)], [` ${'y'.repeat(60)} `, 'y'.repeat(60)],
  ])('name %j is taken as %j', (raw, expected) => {
    expect(versionLabel(raw)).toBe(expected);
  });

  it('are recorded right after an automatic version and refuse names out of range', async () => {
    const store = storeAt(freshName(), { now: T0 });
    await store.recordAutomatic(source(drawing(1)));
    const named = await store.recordNamed('  Before colours ', source(drawing(1)));
    expect(named?.label).toBe('Before colours');
    await expect(store.recordNamed(' ', source(drawing(1)))).rejects.toThrow(RangeError);
    expect((await store.list('doc-a')).map((v) => v.label)).toEqual(['Before colours', '']);
  });

  it('can be removed with their content', async () => {
    const store = storeAt(freshName(), { now: T0 });
    const named = (await store.recordNamed('keep?', source(drawing(1))))!;
    await store.remove(named.id);
    expect(await store.list('doc-a')).toEqual([]);
    await expect(store.content(named.id)).rejects.toThrow(HistoryFailure);
  });
});

describe('pruning', () => {
  const version = (id: string, bytes: number, label = ''): VersionRecord => ({
    id, documentId: 'd', time: 0, label, digest: '', bytes, preview: '',
  });

  const MiB = 1024 * 1024;
  it.each([
    ['21 automatic: the oldest goes', 10, Array.from({ length: 20 }, (_, i) => version(`a${i}`, 10)), ['a19']],
    ['named versions neither count nor go', 10, [version('n', 10, 'named'), ...Array.from({ length: 19 }, (_, i) => version(`a${i}`, 10))], []],
    ['over 64 MiB: the older ones go', 32 * MiB, [version('a0', 40 * MiB), version('a1', 1)], ['a0', 'a1']],
    ['a single version over 64 MiB stays', 100 * MiB, [], []],
    ['exactly 64 MiB stays', 32 * MiB, [version('a0', 32 * MiB)], []],
  ])('%s', (_name, addedBytes, existing, expected) => {
    expect(prunedVersionIds(version('new', addedBytes), existing)).toEqual(expected);
  });

  it('deletes the oldest automatic version and its content when the 21st is recorded', async () => {
    const time = { now: T0 };
    const name = freshName();
    const store = storeAt(name, time);
    const first = (await store.recordAutomatic(source(drawing(1))))!;
    await store.recordNamed('kept', source(drawing(1)));
    for (let i = 2; i <= 21; i += 1) {
      time.now += 6 * MINUTE;
      expect(await store.recordAutomatic(source(drawing(i)))).not.toBeNull();
    }
    const list = await store.list('doc-a');
    expect(list.filter((v) => v.label === '')).toHaveLength(20);
    expect(list.some((v) => v.label === 'kept')).toBe(true);
    expect(list.some((v) => v.id === first.id)).toBe(false);
    const db = await openDB(name);
    expect(await db.get('contents', first.id)).toBeUndefined();
    db.close();
  });
});

describe('damage and failure', () => {
  it('leaves a damaged record out of the list and keeps recording', async () => {
    const name = freshName();
    const time = { now: T0 };
    const store = storeAt(name, time);
    await store.recordAutomatic(source(drawing(1)));
    const db = await openDB(name);
    await db.put('versions', { id: 'broken', documentId: 'doc-a', time: 'yesterday' });
    await db.put('versions', { id: 'half', documentId: 'doc-a', time: T0 + 1, label: 3 });
    db.close();
    time.now += 6 * MINUTE;
    expect(await store.recordAutomatic(source(drawing(2)))).not.toBeNull();
    expect((await store.list('doc-a')).map((v) => v.id)).not.toContain('broken');
    expect(await store.list('doc-a')).toHaveLength(2);
  });

  it('turns itself off once when the database belongs to a newer build', async () => {
    const name = freshName();
    const newer = await openDB(name, 5, { upgrade(db) { db.createObjectStore('versions'); } });
    newer.close();
    const store = storeAt(name, { now: T0 });
    const failure = await store.recordAutomatic(source(drawing(1))).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(HistoryFailure);
    expect((failure as HistoryFailure).unavailable).toBe(true);
    expect(store.available).toBe(false);
    // Later saves are not held up and nothing more is reported.
    expect(await store.recordAutomatic(source(drawing(2)))).toBeNull();
    expect(await store.list('doc-a')).toEqual([]);
  });
});

describe('copy names', () => {
  it.each([
    ['Plan.quillmark', 'Before colours', 'Plan · Before colours'],
    ['Plan.driftpad', '05/01/2026, 09:00:00', 'Plan · 05-01-2026, 09-00-00'],
    ['Untitled', 'a\\b', 'Untitled · a-b'],
  ])('%s with %s', (drawingName, shown, expected) => {
    expect(versionCopyName(drawingName, shown)).toBe(expected);
  });
});
