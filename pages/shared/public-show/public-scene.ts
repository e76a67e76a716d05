import type { Operation } from 'fast-json-patch';
import type { ObjectRecord } from '../present/scene-types';

/** What a public show streams: the presenter's whole visible scene. */
export interface PublicSnapshot {
  objects: Record<string, ObjectRecord>;
  order: string[];
  /** The canvas point at the centre of the presenter's view, the zoom and the canvas size. */
  viewport: { x: number; y: number; zoom: number; width: number; height: number };
  /** Paper name, with "-dark" for dark papers in the dark appearance. */
  background: string;
  /** Strokes and shapes in progress, as an image data URL, or empty. */
  preview: string;
}

export interface PublicFrame {
  version: 2;
  revision: number;
  baseRevision: number;
  reset: boolean;
  assets: Record<string, string>;
  dropAssets: string[];
  scene?: PublicSnapshot;
  ops?: Operation[];
}

export const ASSET_PREFIX = 'asset:';
/** Members whose image data URLs travel once, as assets referenced by digest. */
export const ASSET_MEMBERS = new Set(['src', 'source', 'preview']);
export const IMAGE_DATA_URL = /^data:image\/(png|jpeg|webp);base64,[A-Za-z0-9+/=]*$/;

/** Calls `visit` for every string under an asset member, anywhere in the value; replaces it with the result. */
export function mapAssetStrings(value: unknown, visit: (text: string) => string): unknown {
  if (Array.isArray(value)) return value.map((item) => mapAssetStrings(item, visit));
  if (value === null || typeof value !== 'object') return value;
  const out: Record<string, unknown> = {};
  for (const [key, member] of Object.entries(value as Record<string, unknown>)) {
    out[key] = ASSET_MEMBERS.has(key) && typeof member === 'string' ? visit(member) : mapAssetStrings(member, visit);
  }
  return out;
}
