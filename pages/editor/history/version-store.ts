import { openDB, type DBSchema, type IDBPDatabase } from 'idb';
import type { DrawingDocument } from '../document/writer';
import { newDocumentId } from '../document/new-document';
import {
  AUTOMATIC_INTERVAL_MS, documentDigest, isVersionRecord, newestFirst, prunedVersionIds, versionLabel, type VersionRecord,
} from './version-rules';

export const VERSION_DATABASE = 'quillmark-local-versions';

interface VersionSchema extends DBSchema {
  versions: { key: string; value: VersionRecord; indexes: { document: string } };
  contents: { key: string; value: ArrayBuffer | Blob };
}

type VersionDatabase = IDBPDatabase<VersionSchema>;

/** Why a recording or read did not happen; `cause` is the database's own error. */
export class HistoryFailure extends Error {
  constructor(override readonly cause: unknown, readonly unavailable = false) {
    super(cause instanceof Error ? cause.message : String(cause));
    this.name = 'HistoryFailure';
  }
}

export function openVersionDatabase(name = VERSION_DATABASE): Promise<VersionDatabase> {
  return openDB<VersionSchema>(name, 1, {
    upgrade(db) {
      const versions = db.createObjectStore('versions', { keyPath: 'id' });
      versions.createIndex('document', 'documentId');
      db.createObjectStore('contents');
    },
  });
}

export interface VersionStoreOptions {
  /** Opens the database (tests give another name or a failing opener). */
  open?: () => Promise<VersionDatabase>;
  clock?: () => number;
}

/** What a version is made of: the text as written to the file and its document. */
export interface VersionSource {
  text: string;
  doc: DrawingDocument;
  documentId: string;
  preview?: string;
}

/**
 * The page's local version history in the browser database. Recordings run
 * one after another, so two saves in a row see each other's versions. When
 * the database cannot be opened (private mode, a full disk, a store from a
 * newer build) the history turns itself off: the first call fails with
 * `unavailable` set and later ones do nothing.
 */
export class LocalVersionStore {
  /** Replaceable so tests can move time on without waiting five minutes. */
  clock: () => number;
  private readonly open: () => Promise<VersionDatabase>;
  private database: Promise<VersionDatabase> | null = null;
  private disabled = false;
  private tail: Promise<unknown> = Promise.resolve();
  /** When this page last recorded an automatic version, per document. */
  private readonly recorded = new Map<string, number>();

  constructor(options: VersionStoreOptions = {}) {
    this.open = options.open ?? (() => openVersionDatabase());
    this.clock = options.clock ?? Date.now;
  }

  get available(): boolean { return !this.disabled; }

  private serial<T>(work: () => Promise<T>): Promise<T> {
    const result = this.tail.then(work);
    this.tail = result.then(() => undefined, () => undefined);
    return result;
  }

  /** The open database, or null once it is known not to open. */
  private async db(): Promise<VersionDatabase | null> {
    if (this.disabled) return null;
    if (typeof indexedDB === 'undefined') return this.disable(new Error('IndexedDB is not available'));
    this.database ??= this.open().then((db) => {
      // A page of a newer build upgrading the layout asks us to let go.
      db.addEventListener('versionchange', () => {
        db.close();
        this.database = null;
      });
      return db;
    });
    try {
      return await this.database;
    } catch (error) {
      return this.disable(error);
    }
  }

  private disable(error: unknown): never {
    this.disabled = true;
    this.database = null;
    throw new HistoryFailure(error, true);
  }

  /**
   * Whether an automatic version of the drawing may be due, as far as this page
   * knows without the database: false while the last one it recorded or found
   * is under five minutes old, so a save need not read its text or draw a
   * thumbnail for a recording that would be dropped.
   */
  automaticDue(documentId: string): boolean {
    const last = this.recorded.get(documentId);
    return last === undefined || this.clock() - last >= AUTOMATIC_INTERVAL_MS;
  }

  /**
   * After a save: records an automatic version unless this page recorded one
   * of the drawing in the last five minutes, the newest stored one is that
   * recent, or nothing in paper and content changed. Resolves the new record or null.
   */
  recordAutomatic(source: VersionSource): Promise<VersionRecord | null> {
    return this.serial(async () => {
      const now = this.clock();
      if (!this.automaticDue(source.documentId)) return null;
      const db = await this.db();
      if (!db) return null;
      const digest = await documentDigest(source.doc);
      return this.write(db, source, '', digest, (newest) => {
        if (!newest) return true;
        if (now - newest.time < AUTOMATIC_INTERVAL_MS || newest.digest === digest) {
          this.recorded.set(source.documentId, newest.time);
          return false;
        }
        return true;
      }, now);
    });
  }

  /** A named version of the current state; kept until the user removes it. */
  recordNamed(rawLabel: string, source: VersionSource): Promise<VersionRecord | null> {
    const label = versionLabel(rawLabel);
    if (label === null) return Promise.reject(new RangeError('A version name has 1 to 60 characters'));
    return this.serial(async () => {
      const db = await this.db();
      if (!db) return null;
      return this.write(db, source, label, await documentDigest(source.doc), () => true, this.clock());
    });
  }

  private async write(
    db: VersionDatabase, source: VersionSource, label: string, digest: string,
    wanted: (newest: VersionRecord | undefined) => boolean, now: number,
  ): Promise<VersionRecord | null> {
    // The UTF-8 bytes, not a Blob: WebKitGTK refuses Blobs in the database of an app:// page.
    const content = new TextEncoder().encode(source.text).buffer;
    try {
      const tx = db.transaction(['versions', 'contents'], 'readwrite');
      const versions = tx.objectStore('versions');
      const existing = (await versions.index('document').getAll(source.documentId)).filter(isVersionRecord).sort(newestFirst);
      if (!wanted(existing[0])) {
        await tx.done;
        return null;
      }
      // Versions made within one clock tick still list in the order they were made.
      const time = existing.length > 0 ? Math.max(now, existing[0].time + 1) : now;
      const record: VersionRecord = {
        id: newDocumentId(), documentId: source.documentId, time, label, digest,
        bytes: content.byteLength, preview: source.preview ?? '',
      };
      const writes: Promise<unknown>[] = [versions.put(record), tx.objectStore('contents').put(content, record.id)];
      for (const id of prunedVersionIds(record, existing)) {
        writes.push(versions.delete(id), tx.objectStore('contents').delete(id));
      }
      await Promise.all([...writes, tx.done]);
      if (!label) this.recorded.set(source.documentId, time);
      return record;
    } catch (error) {
      throw new HistoryFailure(error);
    }
  }

  /** The drawing's versions, newest first; damaged records are left out. */
  async list(documentId: string): Promise<VersionRecord[]> {
    const db = await this.db();
    if (!db) return [];
    try {
      const all: unknown[] = await db.getAllFromIndex('versions', 'document', documentId);
      return all.filter(isVersionRecord).sort(newestFirst);
    } catch (error) {
      throw new HistoryFailure(error);
    }
  }

  /** The stored text of a version. */
  async content(id: string): Promise<string> {
    const db = await this.db();
    if (!db) throw new HistoryFailure(new Error('local history is off'), true);
    let blob: unknown;
    try {
      blob = await db.get('contents', id);
    } catch (error) {
      throw new HistoryFailure(error);
    }
    if (blob instanceof Blob) return blob.text();
    if (blob instanceof ArrayBuffer) return new TextDecoder().decode(blob);
    throw new HistoryFailure(new Error('The stored version is missing'));
  }

  async remove(id: string): Promise<void> {
    const db = await this.db();
    if (!db) return;
    try {
      const tx = db.transaction(['versions', 'contents'], 'readwrite');
      await Promise.all([tx.objectStore('versions').delete(id), tx.objectStore('contents').delete(id), tx.done]);
    } catch (error) {
      throw new HistoryFailure(error);
    }
  }

  close(): void {
    void this.database?.then((db) => db.close(), () => undefined);
    this.database = null;
  }
}
