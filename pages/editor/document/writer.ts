import type { StaticCanvas } from 'fabric';
import { FORMAT_VERSION, registerDocumentFormat } from './properties';
import { normalizeIdentities } from './identity';
import type { Viewport } from './reader';

export interface CanvasRecord {
  version: string;
  objects: Record<string, unknown>[];
  [extra: string]: unknown;
}

/** The drawing document as written; `documentId` is added by the page. */
export interface DrawingDocument {
  version: number;
  json: CanvasRecord | string;
  viewport?: Viewport;
  background?: string;
  updatedAt?: number;
  documentId?: string;
  [legacy: string]: unknown;
}

/** Normalises identities, then returns the canvas record. */
export function serializeCanvasRecord(canvas: StaticCanvas): CanvasRecord {
  registerDocumentFormat();
  normalizeIdentities(canvas.getObjects());
  return canvas.toObject() as CanvasRecord;
}

/** Builds the top-level record in the order it is written. */
export function buildDocument(json: CanvasRecord, viewport: Viewport, background: string, now = Date.now()): DrawingDocument {
  return {
    version: FORMAT_VERSION,
    json,
    viewport: { zoom: viewport.zoom, x: viewport.x, y: viewport.y },
    background,
    updatedAt: now,
  };
}

