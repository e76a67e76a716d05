/**
 * Mind-map layout as a pure function: a topic's children are stacked to its
 * right in their order, each subtree in a band of its own height, the block
 * of bands centred on the topic.
 */

export const SIBLING_GAP = 22;
export const CHILD_OFFSET = 72;

export interface TopicBox {
  id: string;
  parentId: string | null;
  order: number;
  /** Bounding box in scene units. */
  left: number;
  top: number;
  width: number;
  height: number;
}

/** The ordered children of every topic (by `order`, then by the input order). */
export function childrenOf(topics: readonly TopicBox[]): Map<string, TopicBox[]> {
  const ids = new Set(topics.map((t) => t.id));
  const children = new Map<string, TopicBox[]>();
  topics.forEach((topic) => {
    if (topic.parentId === null || !ids.has(topic.parentId) || topic.parentId === topic.id) return;
    const list = children.get(topic.parentId) ?? [];
    list.push(topic);
    children.set(topic.parentId, list);
  });
  for (const list of children.values()) {
    const index = new Map(topics.map((t, i) => [t.id, i]));
    list.sort((p, q) => p.order - q.order || index.get(p.id)! - index.get(q.id)!);
  }
  return children;
}

/** Follows parents to the top; a cycle stops the walk at the last topic before it repeats. */
export function rootOf(id: string, parentOf: (id: string) => string | null | undefined): string {
  const seen = new Set<string>([id]);
  let current = id;
  for (;;) {
    const parent = parentOf(current);
    if (parent === null || parent === undefined || seen.has(parent)) return current;
    seen.add(parent);
    current = parent;
  }
}

/**
 * New top-left corners for the descendants of `rootId` (the root stays where
 * it is). Topics reached twice (a cycle) are laid out once.
 */
export function layoutMindTree(topics: readonly TopicBox[], rootId: string): Map<string, { left: number; top: number }> {
  const byId = new Map(topics.map((t) => [t.id, t]));
  const children = childrenOf(topics);
  const heights = new Map<string, number>();
  const measuring = new Set<string>();
  const subtreeHeight = (topic: TopicBox): number => {
    const known = heights.get(topic.id);
    if (known !== undefined) return known;
    if (measuring.has(topic.id)) return topic.height;
    measuring.add(topic.id);
    const kids = (children.get(topic.id) ?? []).filter((k) => !measuring.has(k.id));
    const stacked = kids.reduce((sum, kid) => sum + subtreeHeight(kid), 0) + SIBLING_GAP * Math.max(0, kids.length - 1);
    const height = Math.max(topic.height, kids.length > 0 ? stacked : 0);
    heights.set(topic.id, height);
    return height;
  };
  const result = new Map<string, { left: number; top: number }>();
  const root = byId.get(rootId);
  if (!root) return result;
  subtreeHeight(root);
  const placed = new Set<string>([root.id]);
  const place = (topic: TopicBox, left: number, top: number): void => {
    const kids = (children.get(topic.id) ?? []).filter((k) => !placed.has(k.id));
    if (kids.length === 0) return;
    const block = kids.reduce((sum, kid) => sum + (heights.get(kid.id) ?? kid.height), 0) + SIBLING_GAP * (kids.length - 1);
    let bandTop = top + topic.height / 2 - block / 2;
    const childLeft = left + topic.width + CHILD_OFFSET;
    for (const kid of kids) {
      placed.add(kid.id);
      const band = heights.get(kid.id) ?? kid.height;
      const kidTop = bandTop + band / 2 - kid.height / 2;
      result.set(kid.id, { left: childLeft, top: kidTop });
      place(kid, childLeft, kidTop);
      bandTop += band + SIBLING_GAP;
    }
  };
  place(root, root.left, root.top);
  return result;
}
