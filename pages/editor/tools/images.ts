import { FabricImage } from 'fabric';
import type { CanvasEngine } from '../engine/canvas-engine';
import { blobToDataUrl } from '../images/data-url';
import { encodeWebP } from '../images/encode';
import {
  IMAGE_QUALITY, UNSUPPORTED_IMAGE, imageSizeError, placementScale, sniffImageType,
} from './image-rules';

/**
 * Re-encodes a PNG, JPEG or WebP file as WebP at quality 0.8, keeping the
 * source bytes when the WebP is not smaller. The type is taken from the bytes,
 * not from what the clipboard or file name claims.
 */
export async function reencodeImage(file: Blob): Promise<string> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const type = sniffImageType(bytes);
  if (!type) throw new Error(UNSUPPORTED_IMAGE);
  const source = new Blob([bytes], { type });
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(source);
  } catch {
    throw new Error(UNSUPPORTED_IMAGE);
  }
  try {
    const sizeError = imageSizeError(bitmap.width, bitmap.height);
    if (sizeError) throw new Error(sizeError);
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error('Image encoding is unavailable.');
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(bitmap, 0, 0);
    const { blob } = await encodeWebP(canvas, IMAGE_QUALITY);
    return blobToDataUrl(blob.size < source.size ? blob : source);
  } finally {
    bitmap.close();
  }
}

/**
 * Adds an image centred on a point in canvas pixels (a drop point; default:
 * the centre of the canvas), its longer side brought down to 420 scene
 * units, selected, as one edit.
 */
export async function placeImage(engine: CanvasEngine, dataUrl: string, point?: { x: number; y: number }): Promise<FabricImage> {
  const image = await FabricImage.fromURL(dataUrl);
  const scale = placementScale(image.width, image.height);
  const at = toScene(engine, point ?? { x: engine.canvas.width / 2, y: engine.canvas.height / 2 });
  image.set({
    left: at.x, top: at.y, originX: 'center', originY: 'center', scaleX: scale, scaleY: scale, driftpadKind: 'image',
  });
  image.setCoords();
  engine.snapshot();
  engine.canvas.add(image);
  engine.select([image]);
  engine.commit();
  return image;
}

function toScene(engine: CanvasEngine, point: { x: number; y: number }): { x: number; y: number } {
  const { zoom, x, y } = engine.view;
  return { x: (point.x - x) / zoom, y: (point.y - y) / zoom };
}

/**
 * Pastes or drops an image file; `point` is in canvas pixels (as a drop
 * reports it), the centre of the canvas when absent.
 */
export async function pasteImage(engine: CanvasEngine, file: Blob, point?: { x: number; y: number }): Promise<FabricImage> {
  return placeImage(engine, await reencodeImage(file), point);
}

/** The first image file on a clipboard or drop, if any. */
export function imageFileOf(data: DataTransfer | null): File | null {
  if (!data) return null;
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind === 'file' && item.type.startsWith('image/')) {
      const file = item.getAsFile();
      if (file) return file;
    }
  }
  return Array.from(data.files ?? []).find((f) => f.type.startsWith('image/')) ?? null;
}
