import type { Canvas, FabricObject } from 'fabric';
import type { ExportBounds } from './export-set';

type SvgObjectWriter = (markup: string[], object: FabricObject, reviver?: unknown) => void;

export function isEraser(object: FabricObject): boolean {
  return object.globalCompositeOperation === 'destination-out';
}

/**
 * SVG has no "erase what is beneath": each eraser stroke becomes a mask on a
 * group holding everything drawn before it, so later strokes stay whole.
 * `write` produces the document while the canvas's per-object writer is
 * wrapped; the wrapper is gone again when this returns.
 */
export function svgWithErasers(canvas: Canvas, objects: FabricObject[], bounds: ExportBounds, write: () => string): string {
  const erasers = objects.filter(isEraser);
  if (erasers.length === 0) return write();
  const target = canvas as unknown as { _setSVGObject: SvgObjectWriter };
  const ownWriter = Object.hasOwn(target, '_setSVGObject');
  const original = target._setSVGObject;
  const maskIds = new Map(erasers.map((eraser, index) => [eraser, `quillmark-erase-${index + 1}`]));
  let opened = false;
  target._setSVGObject = (markup, object, reviver) => {
    if (!opened) {
      opened = true;
      // Outermost group for the last eraser: an eraser reaches only what lies beneath it.
      for (const eraser of [...erasers].reverse()) markup.push(`<g mask="url(#${maskIds.get(eraser)})">\n`);
    }
    const id = maskIds.get(object);
    if (id) markup.push('</g>\n', eraserMask(object, id, bounds));
    else original.call(canvas, markup, object, reviver);
  };
  try {
    return write();
  } finally {
    if (ownWriter) target._setSVGObject = original;
    else delete (target as Partial<typeof target>)._setSVGObject;
  }
}

/** White keeps, black erases: the stroke drawn in black over a white field. */
function eraserMask(eraser: FabricObject, id: string, b: ExportBounds): string {
  const stroke = eraser.stroke;
  const fill = eraser.fill;
  const composite = eraser.globalCompositeOperation;
  let shape: string;
  try {
    eraser.set({ stroke: '#000000', fill: typeof fill === 'string' && fill && fill !== 'transparent' ? '#000000' : fill, globalCompositeOperation: 'source-over' });
    shape = eraser.toSVG();
  } finally {
    eraser.set({ stroke, fill, globalCompositeOperation: composite });
  }
  return `<mask id="${id}" maskUnits="userSpaceOnUse" x="${b.left}" y="${b.top}" width="${b.width}" height="${b.height}">\n`
    + `<rect x="${b.left}" y="${b.top}" width="${b.width}" height="${b.height}" fill="#ffffff"/>\n${shape}</mask>\n`;
}
