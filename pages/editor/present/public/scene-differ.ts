import { compare } from 'fast-json-patch';
import {
  ASSET_PREFIX, IMAGE_DATA_URL, mapAssetStrings, type PublicFrame, type PublicSnapshot,
} from '../../../shared/public-show/public-scene';
import { isPaperName } from '../../document/papers';

const MiB = 1024 * 1024;
const SNAPSHOT_LIMIT = 8 * MiB - 1024;
const FRAME_LIMIT = 8 * MiB;
export const ASSET_TABLE_LIMIT = 16 * MiB;
const MAX_OBJECTS = 10_000;
const MAX_VALUES = 500_000;
const MAX_DEPTH = 40;
const PREVIEW_LIMIT = 600_000;
const ID = /^[0-9a-f-]{36}$/;
const FORBIDDEN_KEYS = new Set(['__proto__', 'prototype', 'constructor']);

export class SceneError extends Error {}

const utf8Length = (text: string) => new TextEncoder().encode(text).length;
const isPlainObject = (value: unknown): value is Record<string, unknown> =>
  value !== null && typeof value === 'object' && !Array.isArray(value) && Object.getPrototypeOf(value) === Object.prototype;

async function sha256Hex(text: string): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text)));
  return [...digest].map((b) => b.toString(16).padStart(2, '0')).join('');
}

function validSize(value: unknown): boolean {
  return typeof value === 'number' && Number.isInteger(value) && value > 0 && value <= 16_384;
}

/** Throws a `SceneError` with the reason when the snapshot is not one a viewer may be sent. */
export function validateSnapshot(snapshot: PublicSnapshot): void {
  const fail = (reason: string): never => { throw new SceneError(reason); };
  if (!isPlainObject(snapshot)) fail('Invalid scene');
  const members = Object.keys(snapshot).sort().join(',');
  if (members !== 'background,objects,order,preview,viewport') fail('Invalid scene');
  const { order, objects, viewport, background, preview } = snapshot;
  if (!Array.isArray(order) || order.length > MAX_OBJECTS || !order.every((id) => typeof id === 'string' && ID.test(id))
    || new Set(order).size !== order.length) fail('Invalid objects');
  if (!isPlainObject(objects)) fail('Invalid changes');
  const ids = new Set(order);
  const keys = Object.keys(objects);
  if (!keys.every((key) => ids.has(key))) fail('Invalid changes');
  if (keys.length !== order.length || !order.every((id) => isPlainObject(objects[id]))) fail('Incomplete scene');
  for (const key of keys) {
    const identity = (objects[key] as Record<string, unknown>).driftpadId;
    if (identity !== undefined && identity !== key) fail('Invalid object identity');
  }
  const finite = (n: unknown) => typeof n === 'number' && Number.isFinite(n);
  if (!isPlainObject(viewport) || !['x', 'y', 'zoom', 'width', 'height'].every((k) => finite(viewport[k as keyof typeof viewport]))
    || viewport.zoom < 0.01 || viewport.zoom > 100 || viewport.width <= 0 || viewport.width > 20_000
    || viewport.height <= 0 || viewport.height > 20_000 || Math.abs(viewport.x) > 1e9 || Math.abs(viewport.y) > 1e9) fail('Invalid viewport');
  if (typeof background !== 'string' || !isPaperName(background.replace(/-dark$/, ''))) fail('Invalid preview');
  if (typeof preview !== 'string' || preview.length > PREVIEW_LIMIT || (preview !== '' && !/^data:image\//.test(preview))) fail('Invalid preview');

  let values = 0;
  const walk = (value: unknown, depth: number, key: string | null, owner: Record<string, unknown> | null): void => {
    values += 1;
    if (values > MAX_VALUES || depth > MAX_DEPTH) fail('Scene too complex');
    if (typeof value === 'number' && (!Number.isFinite(value) || Math.abs(value) > 1e9)) fail('Invalid number');
    if (key === 'driftpadSourceWidth' || key === 'driftpadSourceHeight') {
      if (typeof owner?.type !== 'string' || owner.type.toLowerCase() !== 'image' || !validSize(value)) fail('Invalid image dimensions');
    }
    if ((key === 'src' || key === 'source') && (typeof value !== 'string' || !IMAGE_DATA_URL.test(value))) fail('External images are not allowed');
    if (Array.isArray(value)) {
      for (const item of value) walk(item, depth + 1, null, null);
    } else if (value !== null && typeof value === 'object') {
      for (const [k, v] of Object.entries(value)) {
        if (FORBIDDEN_KEYS.has(k)) fail('Invalid key');
        walk(v, depth + 1, k, value as Record<string, unknown>);
      }
    }
  };
  for (const id of order) walk(objects[id], 1, null, null);
}

/**
 * Turns successive snapshots into frames: a reset with the whole scene, then JSON
 * Patches. Image data travels once as an asset named by its digest; the table of
 * assets the receiver holds stays under 16 MiB, least recently used first out.
 */
export class SceneDiffer {
  private previous: unknown = null;
  private revision = 0;
  private table = new Map<string, string>();
  private digests = new Map<string, string>();

  get lastRevision(): number { return this.revision; }

  /** The frame's JSON, or null when nothing changed since the last frame. */
  async next(snapshot: PublicSnapshot, revision: number, reset: boolean): Promise<string | null> {
    if (utf8Length(JSON.stringify(snapshot)) > SNAPSHOT_LIMIT) throw new SceneError('Scene too large');
    validateSnapshot(snapshot);

    const present = new Map<string, string>();
    const urls: string[] = [];
    mapAssetStrings(snapshot, (text) => {
      if (IMAGE_DATA_URL.test(text)) urls.push(text);
      return text;
    });
    for (const url of urls) {
      if (!present.has(url)) present.set(url, this.digests.get(url) ?? await sha256Hex(url));
    }
    this.digests = present;
    const used: string[] = [];
    const referenced = mapAssetStrings(snapshot, (text) => {
      const digest = present.get(text);
      if (!digest) return text;
      used.push(digest);
      return ASSET_PREFIX + digest;
    });

    const resetting = reset || this.previous === null;
    const ops = resetting ? null : compare(this.previous as object, referenced as object);
    if (ops && ops.length === 0) return null;
    if (!Number.isSafeInteger(revision) || revision <= 0 || (!resetting && revision <= this.revision)) throw new SceneError('Invalid revision');

    const table = resetting ? new Map<string, string>() : new Map(this.table);
    const assets: Record<string, string> = {};
    const usedNow = new Set(used);
    const urlOf = new Map([...present].map(([url, digest]) => [digest, url]));
    for (const digest of usedNow) {
      const url = urlOf.get(digest)!;
      if (!table.has(digest)) assets[digest] = url;
      table.delete(digest);
      table.set(digest, url);
    }
    let total = 0;
    for (const url of table.values()) total += url.length;
    const dropAssets: string[] = [];
    for (const [digest, url] of table) {
      if (total <= ASSET_TABLE_LIMIT) break;
      if (usedNow.has(digest)) continue;
      table.delete(digest);
      total -= url.length;
      dropAssets.push(digest);
    }

    const frame: PublicFrame = {
      version: 2, revision, baseRevision: resetting ? 0 : this.revision, reset: resetting, assets, dropAssets,
      ...(resetting ? { scene: referenced as PublicSnapshot } : { ops: ops! }),
    };
    const json = JSON.stringify(frame);
    if (utf8Length(json) > FRAME_LIMIT) throw new SceneError('Scene update too large');
    this.previous = referenced;
    this.table = table;
    this.revision = revision;
    return json;
  }
}
