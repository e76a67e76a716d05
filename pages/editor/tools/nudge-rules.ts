/** The movement left after the object's axis locks. */
export function lockedMove(dx: number, dy: number, lockX: boolean, lockY: boolean): { dx: number; dy: number } {
  return { dx: lockX ? 0 : dx, dy: lockY ? 0 : dy };
}
