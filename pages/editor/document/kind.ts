export type ObjectKind = 'stroke' | 'shape' | 'text' | 'image' | 'magnet';

const KINDS: readonly string[] = ['stroke', 'shape', 'text', 'image', 'magnet'];
const TEXT_TYPES = ['i-text', 'itext', 'text', 'textbox'];

/** The fields the classification looks at, on a live object or a record. */
export interface Classifiable {
  type?: unknown;
  driftpadKind?: unknown;
  driftpadMagnet?: unknown;
  driftpadBrushKind?: unknown;
  driftpadColor?: unknown;
  driftpadBaseWidth?: unknown;
  objectCaching?: unknown;
  strokeWidth?: unknown;
}

export function objectKind(object: Classifiable): ObjectKind {
  if (object.driftpadKind === 'magnet' || (object.driftpadMagnet !== undefined && object.driftpadMagnet !== null)) return 'magnet';
  if (typeof object.driftpadKind === 'string' && KINDS.includes(object.driftpadKind)) return object.driftpadKind as ObjectKind;
  const type = typeof object.type === 'string' ? object.type.toLowerCase() : '';
  if (TEXT_TYPES.includes(type)) return 'text';
  const set = (v: unknown) => v !== undefined && v !== null;
  if (type === 'image') {
    const raster = object.objectCaching === false
      || set(object.driftpadBrushKind) || set(object.driftpadColor) || set(object.driftpadBaseWidth);
    return raster ? 'stroke' : 'image';
  }
  if (type === 'path') return 'stroke';
  if ((type === 'polygon' || type === 'circle') && object.strokeWidth === 0) return 'stroke';
  return 'shape';
}
