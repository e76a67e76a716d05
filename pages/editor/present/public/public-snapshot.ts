import type { FabricObject } from 'fabric';
import { normalizeIdentities } from '../../document/identity';
import type { CanvasEngine } from '../../engine/canvas-engine';
import type { ObjectRecord } from '../../../shared/present/scene-types';
import { IMAGE_DATA_URL, type PublicSnapshot } from '../../../shared/public-show/public-scene';

const SCALE = 0.7;
const QUALITY = 0.6;
const MAX_SIDE = 16_384;
const MAX_AREA = 64_000_000;
const LIGHT_PAPERS = new Set(['white', 'grid', 'paper']);

interface Prepared { src: string; width: number; height: number }

async function prepareImage(source: string): Promise<Prepared | null> {
  if (!IMAGE_DATA_URL.test(source)) return null;
  const image = new Image();
  image.src = source;
  await image.decode();
  const { naturalWidth: width, naturalHeight: height } = image;
  if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE || width * height > MAX_AREA) return null;
  const canvas = document.createElement('canvas');
  canvas.width = Math.max(1, Math.round(width * SCALE));
  canvas.height = Math.max(1, Math.round(height * SCALE));
  const context = canvas.getContext('2d')!;
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'high';
  context.drawImage(image, 0, 0, canvas.width, canvas.height);
  return { src: canvas.toDataURL('image/webp', QUALITY), width, height };
}

/**
 * Reads the editor's scene as a public show streams it. Images are downscaled and
 * re-encoded once per distinct source, kept while the source stays in use.
 */
export function publicSnapshotSource(engine: CanvasEngine): () => Promise<PublicSnapshot> {
  let cache = new Map<string, Promise<Prepared | null>>();

  const prepareAll = async (records: ObjectRecord[]): Promise<void> => {
    const next = new Map<string, Promise<Prepared | null>>();
    const images: ObjectRecord[] = [];
    const visit = (value: unknown) => {
      if (Array.isArray(value)) value.forEach(visit);
      else if (value && typeof value === 'object') {
        const record = value as ObjectRecord;
        if (typeof record.type === 'string' && record.type.toLowerCase() === 'image' && typeof record.src === 'string') images.push(record);
        for (const member of Object.values(record)) visit(member);
      }
    };
    records.forEach(visit);
    for (const record of images) {
      const source = record.src as string;
      if (!next.has(source)) next.set(source, cache.get(source) ?? prepareImage(source).catch(() => null));
      const prepared = await next.get(source)!;
      if (!prepared) continue;
      record.src = prepared.src;
      record.driftpadSourceWidth = prepared.width;
      record.driftpadSourceHeight = prepared.height;
    }
    cache = next;
  };

  const preview = (): string => {
    const upper = (engine.canvas as unknown as { upperCanvasEl?: HTMLCanvasElement }).upperCanvasEl;
    if (!upper || upper.width < 1 || upper.height < 1) return '';
    const scale = SCALE * Math.min(1, 1600 / Math.max(upper.width, upper.height));
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.round(upper.width * scale));
    canvas.height = Math.max(1, Math.round(upper.height * scale));
    canvas.getContext('2d')!.drawImage(upper, 0, 0, canvas.width, canvas.height);
    const url = canvas.toDataURL('image/webp', QUALITY);
    return url.startsWith('data:image/') ? url : '';
  };

  return async () => {
    const canvas = engine.canvas;
    normalizeIdentities(canvas.getObjects().filter((o: FabricObject) => !o.excludeFromExport));
    const records = engine.serializeCanvas().objects as ObjectRecord[];
    await prepareAll(records);
    const objects: Record<string, ObjectRecord> = {};
    const order: string[] = [];
    for (const record of records) {
      const id = record.driftpadId as string;
      objects[id] = record;
      order.push(id);
    }
    const { zoom, x, y } = engine.view;
    const width = Math.max(1, canvas.width);
    const height = Math.max(1, canvas.height);
    const paper = engine.background;
    return {
      objects, order,
      viewport: { x: (width / 2 - x) / zoom, y: (height / 2 - y) / zoom, zoom, width, height },
      background: engine.appearance === 'dark' && !LIGHT_PAPERS.has(paper) ? `${paper}-dark` : paper,
      preview: preview(),
    };
  };
}

