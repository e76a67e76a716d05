import { ActiveSelection, FabricObject, Gradient, Pattern, Shadow, classRegistry, filters } from 'fabric';

/**
 * What a record's `type` may name where it stands. The object library revives
 * any class it knows wherever a record names one, so a paint in an object's
 * place, or an object in a paint's, would reach the canvas and fail there, on
 * every later render or removal.
 */

type Klass = { prototype: unknown };

function registered(type: unknown): Klass | null {
  return typeof type === 'string' && classRegistry.has(type) ? classRegistry.getClass<Klass>(type) : null;
}

const extendsClass = (klass: Klass | null, base: Klass): boolean =>
  !!klass && (klass === base || klass.prototype instanceof (base as unknown as abstract new () => unknown));

/** An object that can stand in a scene: a shape, text, image or group (not a selection). */
export function isDrawableType(type: unknown): boolean {
  const klass = registered(type);
  return extendsClass(klass, FabricObject as unknown as Klass) && !extendsClass(klass, ActiveSelection as unknown as Klass);
}

/** A gradient or pattern, as a fill, outline or canvas colour. */
export function isPaintType(type: unknown): boolean {
  const klass = registered(type);
  return extendsClass(klass, Gradient as unknown as Klass) || extendsClass(klass, Pattern as unknown as Klass);
}

export const isGradientType = (type: unknown): boolean => extendsClass(registered(type), Gradient as unknown as Klass);

export const isShadowType = (type: unknown): boolean => extendsClass(registered(type), Shadow as unknown as Klass);

export const isFilterType = (type: unknown): boolean =>
  extendsClass(registered(type), filters.BaseFilter as unknown as Klass);

/** Whether the library would revive this value into an instance of some class. */
export const isRevivable = (type: unknown): boolean => registered(type) !== null;
