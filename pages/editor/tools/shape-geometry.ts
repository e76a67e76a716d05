export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Below this size (scene units, larger side) a drawn shape is dropped. */
export const MIN_SHAPE_SIZE = 3;

/**
 * The box a shape drag spans. With `square` the side is the larger of the two
 * distances and the box grows towards the pointer.
 */
export function dragBox(from: { x: number; y: number }, to: { x: number; y: number }, square: boolean): Box {
  let dx = to.x - from.x;
  let dy = to.y - from.y;
  if (square) {
    const side = Math.max(Math.abs(dx), Math.abs(dy));
    dx = dx < 0 ? -side : side;
    dy = dy < 0 ? -side : side;
  }
  return { left: Math.min(from.x, from.x + dx), top: Math.min(from.y, from.y + dy), width: Math.abs(dx), height: Math.abs(dy) };
}

export function keepsShape(scaledWidth: number, scaledHeight: number): boolean {
  return Math.max(scaledWidth, scaledHeight) >= MIN_SHAPE_SIZE;
}
