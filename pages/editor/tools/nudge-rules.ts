/** Arrow keys move by 1 scene unit, 10 with Shift. */
export function nudgeStep(key: string, shift: boolean): { dx: number; dy: number } | null {
  const step = shift ? 10 : 1;
  switch (key) {
    case 'ArrowLeft': return { dx: -step, dy: 0 };
    case 'ArrowRight': return { dx: step, dy: 0 };
    case 'ArrowUp': return { dx: 0, dy: -step };
    case 'ArrowDown': return { dx: 0, dy: step };
    default: return null;
  }
}

/** The movement left after the object's axis locks. */
export function lockedMove(dx: number, dy: number, lockX: boolean, lockY: boolean): { dx: number; dy: number } {
  return { dx: lockX ? 0 : dx, dy: lockY ? 0 : dy };
}
