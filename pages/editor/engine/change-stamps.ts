import { FabricObject } from 'fabric';

/**
 * A rising number on every object whose properties were set, and on the
 * groups around it, so a renderer can tell whether a picture it kept of some
 * objects is still what they look like.
 */

const CHANGED_AT = Symbol('changedAt');
type Stamped = FabricObject & { [CHANGED_AT]?: number; parent?: Stamped; group?: Stamped };

let clock = 0;
let sceneClock = 0;
let stamping = false;

/** Every property set on an object from now on stamps it and the groups around it. */
export function stampPropertyChanges(): void {
  if (stamping) return;
  stamping = true;
  const set = FabricObject.prototype._set;
  FabricObject.prototype._set = function stampedSet(this: Stamped, key: string, value: unknown) {
    const result = set.call(this, key, value);
    // Joining a canvas and the library's own cache bookkeeping do not change the picture.
    if (key !== 'canvas' && !(key === 'dirty' && !value)) {
      clock += 1;
      let onCanvas = false;
      for (let object: Stamped | undefined = this; object; object = object.parent ?? object.group) {
        object[CHANGED_AT] = clock;
        onCanvas ||= !!object.canvas;
      }
      if (onCanvas) sceneClock += 1;
    }
    return result;
  } as typeof set;
}

/** The stamp the next change will exceed. */
export function changeClock(): number {
  return clock;
}

/** Rises with every property set on an object that is on a canvas (objects being made do not count). */
export function sceneChangeClock(): number {
  return sceneClock;
}

/** When the object last changed (0: never since stamping began). */
export function changedAt(object: FabricObject): number {
  return (object as Stamped)[CHANGED_AT] ?? 0;
}
