/** Longest side, in scene units, of a pasted or dropped image. */
export const IMAGE_PLACE_SIZE = 420;
export const MAX_IMAGE_SIDE = 16_384;
export const MAX_IMAGE_PIXELS = 64_000_000;
export const IMAGE_QUALITY = 0.8;

export const UNSUPPORTED_IMAGE = 'Unsupported image source';
export const IMAGE_TOO_LARGE = 'Image dimensions too large';

/** The scale that brings the longer side down to 420 units; never enlarges. */
export function placementScale(width: number, height: number): number {
  return Math.min(1, IMAGE_PLACE_SIZE / Math.max(width, height));
}

/** The reason a source of this pixel size is refused, or null. */
export function imageSizeError(width: number, height: number): string | null {
  const whole = (n: number) => Number.isInteger(n) && n > 0;
  if (!whole(width) || !whole(height)) return IMAGE_TOO_LARGE;
  if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE || width * height > MAX_IMAGE_PIXELS) return IMAGE_TOO_LARGE;
  return null;
}

/** Sniffs PNG, JPEG and WebP from their first bytes (a clipboard may not say). */
export function sniffImageType(bytes: Uint8Array): string | null {
  const at = (i: number, ...values: number[]) => values.every((v, k) => bytes[i + k] === v);
  if (at(0, 0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)) return 'image/png';
  if (at(0, 0xff, 0xd8, 0xff)) return 'image/jpeg';
  if (at(0, 0x52, 0x49, 0x46, 0x46) && at(8, 0x57, 0x45, 0x42, 0x50)) return 'image/webp';
  return null;
}
