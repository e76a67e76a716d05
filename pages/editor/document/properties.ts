import { FabricObject, config } from 'fabric';
import { installTextLayout } from './text-layout';

// The program's own object properties, in the order they are written. The
// `driftpad` prefix belongs to the format: stored drawings, scene updates to
// viewers and agent tool results all carry these names, so they keep it.
export const CUSTOM_PROPERTIES = [
  'driftpadId',
  'driftpadKind',
  'driftpadNode',
  'driftpadConnection',
  'driftpadConnectionLabel',
  'driftpadMindTopic',
  'driftpadBrushKind',
  'driftpadColor',
  'driftpadColorToken',
  'driftpadFillToken',
  'driftpadFillStrength',
  'driftpadBaseWidth',
  'driftpadMagnet',
] as const;

export type CustomProperty = (typeof CUSTOM_PROPERTIES)[number];

export interface ConnectionEnd { x: number; y: number; nodeId?: string; anchor?: 0 | 1 | 2 | 3 }
export interface ConnectionRecord {
  start: ConnectionEnd;
  end: ConnectionEnd;
  arrow: boolean;
  geometry?: { x: number; y: number }[];
  route?: { x: number; y: number }[];
  title?: string;
  titleColor?: string;
  mindBranch?: boolean;
}

/** The program's fields as they sit on a live object (see `driftpadFields`). */
export interface DriftpadFields {
  driftpadId?: string;
  driftpadKind?: 'stroke' | 'shape' | 'text' | 'image' | 'magnet';
  driftpadNode?: 'rectangle' | 'diamond' | 'ellipse' | 'circle';
  driftpadConnection?: ConnectionRecord;
  driftpadConnectionLabel?: string;
  driftpadMindTopic?: { parentId: string | null; order: number };
  driftpadBrushKind?: 'normal' | 'marker' | 'pencil' | 'watercolor' | 'fountain';
  driftpadColor?: string;
  driftpadColorToken?: string | null;
  driftpadFillToken?: string;
  driftpadFillStrength?: number;
  driftpadBaseWidth?: number;
  driftpadMagnet?: string;
}

/** Typed access to the program's fields of a live object. */
export function driftpadFields<T extends object>(object: T): T & DriftpadFields {
  return object as T & DriftpadFields;
}

export const FORMAT_VERSION = 4;
export const MAX_RECORDS = 10_000;

let registered = false;

/**
 * Tells the object library to write our properties with every record, to
 * round geometry to 4 digits and to lay text out in bounded time.
 * Idempotent; every module that serialises or
 * revives calls it first.
 */
export function registerDocumentFormat(): void {
  if (registered) return;
  registered = true;
  FabricObject.customProperties = [...CUSTOM_PROPERTIES];
  config.configure({ NUM_FRACTION_DIGITS: 4 });
  installTextLayout();
}
