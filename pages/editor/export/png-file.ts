export const PNG_ENCODING_FAILED = 'PNG encoding failed';

export function encodePng(bitmap: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) => {
    bitmap.toBlob((blob) => (blob ? resolve(blob) : reject(new Error(PNG_ENCODING_FAILED))), 'image/png');
  });
}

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

/** A copy at most `maxSide` pixels on its longer side, as a PNG data URL. */
export function previewDataUrl(bitmap: HTMLCanvasElement, maxSide = 900): string {
  const factor = Math.min(1, maxSide / Math.max(bitmap.width, bitmap.height));
  const preview = document.createElement('canvas');
  preview.width = Math.max(1, Math.round(bitmap.width * factor));
  preview.height = Math.max(1, Math.round(bitmap.height * factor));
  const ctx = preview.getContext('2d')!;
  ctx.imageSmoothingQuality = 'high';
  ctx.drawImage(bitmap, 0, 0, preview.width, preview.height);
  return preview.toDataURL('image/png');
}
