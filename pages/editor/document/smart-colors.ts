import { FabricImage, filters, type FabricObject } from 'fabric';
import { isColorToken, mixedFill, tokenColor, type ColorContext } from './colors';
import { objectKind } from './kind';

type Tokened = FabricObject & {
  driftpadColorToken?: unknown;
  driftpadFillToken?: unknown;
  driftpadFillStrength?: unknown;
  driftpadColor?: unknown;
  driftpadNode?: unknown;
  _objects?: FabricObject[];
};

function hasOutline(object: FabricObject): boolean {
  return typeof object.stroke === 'string' ? object.stroke !== '' : object.stroke !== null && object.stroke !== undefined;
}

function tintRaster(image: FabricImage, color: string): void {
  const kept = image.filters.filter((f) => !(f instanceof filters.BlendColor));
  kept.push(new filters.BlendColor({ color, mode: 'tint', alpha: 1 }));
  image.filters = kept;
  image.applyFilters();
}

/** The body of a node group is its first child; other groups have none. */
function body(object: Tokened): FabricObject {
  const children = object._objects;
  return object.driftpadNode !== undefined && children && children.length > 0 ? children[0] : object;
}

function applyColorToken(object: Tokened, color: string): void {
  switch (objectKind(object as never)) {
    case 'text':
      object.set('fill', color);
      return;
    case 'stroke':
      object.driftpadColor = color;
      if (object instanceof FabricImage) tintRaster(object, color);
      else if (!hasOutline(object) || object.strokeWidth === 0) object.set('fill', color);
      else object.set('stroke', color);
      return;
    case 'shape':
      body(object).set('stroke', color);
      return;
    case 'magnet':
      return;
    default:
      object.set('stroke', color);
  }
}

/**
 * Gives every tokened object the colours of its tokens in the palette of
 * `context`; groups are walked into their children. Returns how many objects
 * changed colour so callers can skip a redraw.
 */
export function rederiveSmartColors(objects: Iterable<FabricObject>, context: ColorContext): number {
  let touched = 0;
  const visit = (object: Tokened): void => {
    if (isColorToken(object.driftpadColorToken)) {
      applyColorToken(object, tokenColor(object.driftpadColorToken, context));
      touched += 1;
    }
    if (isColorToken(object.driftpadFillToken)) {
      const strength = typeof object.driftpadFillStrength === 'number' ? object.driftpadFillStrength : undefined;
      object.set('fill', mixedFill(object.driftpadFillToken, strength, context));
      touched += 1;
    }
    for (const child of object._objects ?? []) visit(child as Tokened);
    object.set('dirty', true);
  };
  for (const object of objects) visit(object as Tokened);
  return touched;
}
