import { describe, expect, it } from 'vitest';
import { nextStepPlacement } from './next-step';
import type { Anchor, Box } from './routing';

const source: Box = { left: 0, top: 0, right: 164, bottom: 64 };
const anchors: Record<Anchor, { x: number; y: number }> = { 0: { x: 82, y: 0 }, 1: { x: 164, y: 32 }, 2: { x: 82, y: 64 }, 3: { x: 0, y: 32 } };

describe('next step placement', () => {
  it.each([
    [1, { left: 228, top: 0 }],
    [3, { left: -228, top: 0 }],
    [2, { left: 0, top: 128 }],
    [0, { left: 0, top: -128 }],
  ] as const)('anchor %s with nothing in the way', (anchor, expected) => {
    expect(nextStepPlacement(source, anchors[anchor], anchor, 164, 64, [])).toEqual(expected);
  });

  it('steps past an object within 20 units of the band, then stops at a clear gap', () => {
    const blocker: Box = { left: 300, top: 70, right: 400, bottom: 120 }; // 6 below the band's 64, within 20
    const far: Box = { left: 700, top: 0, right: 800, bottom: 64 }; // 136 beyond the moved node
    expect(nextStepPlacement(source, anchors[1], 1, 164, 64, [far, blocker])).toEqual({ left: 464, top: 0 });
  });

  it('ignores objects outside the band, behind the source, and ones clear by at least 20', () => {
    const below: Box = { left: 250, top: 90, right: 400, bottom: 150 };
    const behind: Box = { left: -300, top: 0, right: -200, bottom: 64 };
    const clear: Box = { left: 228 + 164 + 20, top: 0, right: 500, bottom: 64 };
    expect(nextStepPlacement(source, anchors[1], 1, 164, 64, [below, behind, clear])).toEqual({ left: 228, top: 0 });
  });

  it('walks upwards for the top anchor', () => {
    const blocker: Box = { left: 40, top: -150, right: 120, bottom: -100 };
    expect(nextStepPlacement(source, anchors[0], 0, 164, 64, [blocker])).toEqual({ left: 0, top: -150 - 64 - 64 });
  });
});
