export type StackMove = 'front' | 'back' | 'forward' | 'backward';

/**
 * The new order of `items` after moving the selected ones; null when nothing
 * would change (so no undo step is taken).
 */
export function reorder<T>(items: readonly T[], selected: ReadonlySet<T>, move: StackMove): T[] | null {
  let next: T[];
  switch (move) {
    case 'front':
      next = [...items.filter((i) => !selected.has(i)), ...items.filter((i) => selected.has(i))];
      break;
    case 'back':
      next = [...items.filter((i) => selected.has(i)), ...items.filter((i) => !selected.has(i))];
      break;
    case 'forward':
      next = [...items];
      for (let i = next.length - 2; i >= 0; i--) {
        if (selected.has(next[i]) && !selected.has(next[i + 1])) [next[i], next[i + 1]] = [next[i + 1], next[i]];
      }
      break;
    case 'backward':
      next = [...items];
      for (let i = 1; i < next.length; i++) {
        if (selected.has(next[i]) && !selected.has(next[i - 1])) [next[i], next[i - 1]] = [next[i - 1], next[i]];
      }
      break;
  }
  return next.every((item, i) => item === items[i]) ? null : next;
}

/** Puts every label straight after the item it belongs to; labels without an owner go last. */
export function withLabelsAfterOwners<T>(items: readonly T[], labels: readonly T[], ownerOf: (label: T) => T | undefined): T[] {
  const byOwner = new Map<T, T[]>();
  const orphans: T[] = [];
  for (const label of labels) {
    const owner = ownerOf(label);
    if (owner === undefined || !items.includes(owner)) orphans.push(label);
    else byOwner.set(owner, [...(byOwner.get(owner) ?? []), label]);
  }
  return [...items.flatMap((item) => [item, ...(byOwner.get(item) ?? [])]), ...orphans];
}
