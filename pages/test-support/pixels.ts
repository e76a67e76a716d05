import type { FabricObject } from 'fabric';

/**
 * Pixels that differ by more than compositing's rounding: a bitmap of
 * translucent objects laid over the scene may land one or two steps away
 * from drawing them onto it.
 */
export function differingPixels(a: Uint8ClampedArray, b: Uint8ClampedArray): number {
  let count = 0;
  for (let i = 0; i < a.length; i += 4) {
    for (let c = 0; c < 4; c++) {
      if (Math.abs(a[i + c] - b[i + c]) > 2) { count += 1; break; }
    }
  }
  return count;
}

/** Counts the object's draws from now on. */
export function drawsOf(object: FabricObject): () => number {
  let count = 0;
  const render = object.render.bind(object);
  object.render = (ctx) => { count += 1; render(ctx); };
  return () => count;
}
