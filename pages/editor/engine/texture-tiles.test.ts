import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { TEXTURED_PAPERS, grainSequence, textureTilePixels } from './texture-tiles';

describe('texture tiles', () => {
  it('draws grain from the 32-bit generator', () => {
    // First values worked by hand: h = imul(h ^ h>>>15, h|1) + 1831565813.
    let h = 1715004;
    h = (Math.imul(h ^ (h >>> 15), h | 1) + 1831565813) >>> 0;
    const next = grainSequence(1715004);
    expect(next()).toBe(h / 2 ** 32);
    const values = Array.from({ length: 1000 }, next);
    expect(Math.min(...values)).toBeGreaterThanOrEqual(0);
    expect(Math.max(...values)).toBeLessThan(1);
  });

  it('computes the first kraft pixel from the first value', () => {
    const w = grainSequence(4017759)();
    const m = w > 0.965 ? -18 : w < 0.03 ? 10 : 11 * (w - 0.5);
    expect([...textureTilePixels('kraft', 'light').slice(0, 4)]).toEqual([
      Math.round(228 + m), Math.round(213 + 0.92 * m), Math.round(190 + 0.85 * m), 255,
    ]);
  });

  // Pinned so that any change to the generator or the pixel rules shows.
  const CHECKSUMS: Record<string, string> = {
    'watercolor/light': '12d2f2f232217b54e859c92d1c28295700e681e403c679e2dff78a7787694191',
    'watercolor/dark': '2846d8d3ce21a65a6d5031d436292d7a663cf52216460344590f0cee0c0da5d1',
    'linen/light': '10b3162375861af8cd4b4126be2fa610c30a78a4b080dcae28b41f427b446101',
    'linen/dark': '6b77a4201254bd86debb45041fc9c0a729445695ba26a90e5d8dc5e7a0bc2012',
    'kraft/light': 'ecff842a6b1b0b92d84d5fff00b8407504f77c419e3f124ecb361711b803c1c9',
    'kraft/dark': '66ca6989a1ef424bbf0b67be4680f2cc5dc16f46e7c97b8cc130e026273b9e02',
    'engineering/light': 'e9bba24cf5ea26c5ace9f89409ed101bb1e195171f125bf31d3f8e68196adae1',
    'engineering/dark': '4ae67768f79d01ccebf0406d1267e04d583c407ca6707711dcdbb5a4235aeda0',
    'blueprint/light': 'e31fb3fa2cb121ae9506ada2b9f1891be81b965c99997beee9d8b9b0773eaf10',
    'blueprint/dark': 'e65b6c0287c119981e4a73f84cbc2198d92b0140e340a2248971fdf087ef0f7b',
    'slate/light': 'df518c979a5828b3e1cbc0ec3dcf527923f3d7931217266ae40f21db92bfd084',
    'slate/dark': 'ebab627e145bd29f18d70d02f516d036e3dc6425bec40b1bbd500a8bef4df3b7',
  };

  it.each(TEXTURED_PAPERS.flatMap((p) => [[p, 'light'], [p, 'dark']] as const))('%s/%s matches its checksum', (paper, appearance) => {
    const digest = createHash('sha256').update(textureTilePixels(paper, appearance)).digest('hex');
    expect(digest).toBe(CHECKSUMS[`${paper}/${appearance}`]);
  });
});
