import { PNG_ENCODING_FAILED } from './png-encoder';

/** Base64 of the blob's bytes, without a data-URL prefix. */
export function blobBase64(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(',') + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error(PNG_ENCODING_FAILED));
    reader.readAsDataURL(blob);
  });
}

/** "driftpad-" and the UTC minute as YYYYMMDDHHMM, ".png". */
export function downloadName(now: Date): string {
  return `driftpad-${now.toISOString().slice(0, 16).replace(/[-:T]/g, '')}.png`;
}

/** A picture's preview size: at most `maxSide` pixels on its longer side, each side rounded and at least 1. */
export function previewSize(width: number, height: number, maxSide = 900): { width: number; height: number; factor: number } {
  const factor = Math.min(1, maxSide / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * factor)), height: Math.max(1, Math.round(height * factor)), factor };
}

/** The bitmap drawn at `width` × `height`, as a PNG data URL. */
export function previewDataUrl(bitmap: HTMLCanvasElement, width: number, height: number): string {
  const preview = document.createElement('canvas');
  preview.width = width;
  preview.height = height;
  const ctx = preview.getContext('2d')!;
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(bitmap, 0, 0, width, height);
  return preview.toDataURL('image/png');
}
