import { describe, expect, it } from 'vitest';
import { smoothStrokePath } from './vector-path';

describe('smoothStrokePath', () => {
  it('nudges both ends by width/1000 along the stroke direction', () => {
    const path = smoothStrokePath(
      [
        { x: 0, y: 0 },
        { x: 10, y: 0 },
        { x: 20, y: 10 },
        { x: 20, y: 20 },
      ],
      10,
    )!;
    // Start: direction p1→p2 is (+x, +y), so M moves back by 0.01 on both axes.
    expect(path[0]).toEqual(['M', -0.01, -0.01]);
    expect(path.slice(1, -1)).toEqual([
      ['Q', 0, 0, 5, 0],
      ['Q', 10, 0, 15, 5],
      ['Q', 20, 10, 20, 15],
    ]);
    // End: last step is straight down, so only y moves forward.
    expect(path[path.length - 1]).toEqual(['L', 20, 20.01]);
  });

  it('skips equal consecutive points and nudges along +x with two points', () => {
    const path = smoothStrokePath(
      [
        { x: 5, y: 5 },
        { x: 5, y: 5 },
      ].concat([{ x: 9, y: 5 }]),
      1000,
    )!;
    expect(path).toEqual([
      ['M', 4, 5],
      ['Q', 5, 5, 7, 5],
      ['L', 10, 5],
    ]);
    expect(smoothStrokePath([{ x: 0, y: 0 }, { x: 0, y: 8 }], 1000)).toEqual([
      ['M', -1, 0],
      ['Q', 0, 0, 0, 4],
      ['L', 1, 8],
    ]);
  });

  it.each([
    ['a single point', [{ x: 3, y: 4 }]],
    ['a repeated point', [{ x: 3, y: 4 }, { x: 3, y: 4 }, { x: 3, y: 4 }]],
    ['jitter under 0.001', [{ x: 3, y: 4 }, { x: 3.0005, y: 4.0009 }]],
    ['no points', []],
  ])('leaves nothing for a click without movement (%s)', (_, points) => {
    expect(smoothStrokePath(points, 5)).toBeNull();
  });

  it('keeps a stroke that moved 0.001 on one axis', () => {
    expect(smoothStrokePath([{ x: 0, y: 0 }, { x: 0, y: 0.001 }], 5)).not.toBeNull();
  });
});
