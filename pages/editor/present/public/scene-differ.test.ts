import { applyPatch, deepClone } from 'fast-json-patch';
import { describe, expect, it } from 'vitest';
import type { PublicFrame, PublicSnapshot } from '../../../shared/public-show/public-scene';
import { ASSET_TABLE_LIMIT, SceneDiffer } from './scene-differ';

const id = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;
const png = (fill: string, size = 8) => `data:image/png;base64,${fill.repeat(size)}`;

function snapshot(objects: Record<string, Record<string, unknown>>, extra: Partial<PublicSnapshot> = {}): PublicSnapshot {
  return {
    objects, order: Object.keys(objects), background: 'paper', preview: '',
    viewport: { x: 0, y: 0, zoom: 1, width: 800, height: 600 }, ...extra,
  };
}

const frameOf = (json: string | null) => JSON.parse(json!) as PublicFrame;

describe('SceneDiffer', () => {
  it('sends a reset, then patches, nothing when unchanged, and a patch applied to the reset gives the new scene', async () => {
    const differ = new SceneDiffer();
    const first = snapshot({ [id(1)]: { type: 'rect', left: 1 } });
    const reset = frameOf(await differ.next(first, 1, false));
    expect(reset).toMatchObject({ version: 2, revision: 1, baseRevision: 0, reset: true, assets: {}, dropAssets: [] });
    expect(reset.scene).toEqual(first);

    const second = snapshot({ [id(1)]: { type: 'rect', left: 5 }, [id(2)]: { type: 'circle', left: 0 } });
    const patch = frameOf(await differ.next(second, 2, false));
    expect(patch).toMatchObject({ revision: 2, baseRevision: 1, reset: false });
    expect(patch.scene).toBeUndefined();
    expect(applyPatch(deepClone(reset.scene), patch.ops!).newDocument).toEqual(second);

    expect(await differ.next(deepClone(second), 3, false)).toBeNull();
    await expect(differ.next(snapshot({}), 2, false)).rejects.toThrow('Invalid revision');
    // A requested reset after pausing starts again from revision 0.
    expect(frameOf(await differ.next(second, 3, true))).toMatchObject({ reset: true, baseRevision: 0 });
  });

  it('sends image data once as an asset and refers to it by digest', async () => {
    const differ = new SceneDiffer();
    const image = png('iVBORw0K');
    const first = frameOf(await differ.next(snapshot({ [id(1)]: { type: 'image', src: image } }), 1, false));
    const [digest] = Object.keys(first.assets);
    expect(digest).toMatch(/^[0-9a-f]{64}$/);
    expect(first.assets[digest]).toBe(image);
    expect(first.scene!.objects[id(1)].src).toBe(`asset:${digest}`);

    const second = frameOf(await differ.next(snapshot({ [id(1)]: { type: 'image', src: image, left: 3 } }), 2, false));
    expect(second.assets).toEqual({});
    expect(JSON.stringify(second.ops)).not.toContain('base64');
  });

  it('keeps the asset table under 16 MiB, dropping the least recently used asset that is not on the scene', async () => {
    const differ = new SceneDiffer();
    // Two fit in the table, three do not; each fits in one frame.
    const big = (letter: string) => png(letter.repeat(4), ASSET_TABLE_LIMIT / 3 / 4 + 1024);
    const [a, b, c] = [big('A'), big('B'), big('C')];
    const image = (src: string) => ({ type: 'image', src });
    const firstDigest = Object.keys(frameOf(await differ.next(snapshot({ [id(1)]: image(a) }), 1, false)).assets)[0];
    const secondDigest = Object.keys(frameOf(await differ.next(snapshot({ [id(2)]: image(b) }), 2, false)).assets)[0];
    const third = frameOf(await differ.next(snapshot({ [id(3)]: image(c) }), 3, false));
    expect(Object.values(third.assets)).toEqual([c]);
    expect(third.dropAssets).toEqual([firstDigest]);
    // The first image went (the oldest, not in use) and travels again; now the second is the oldest.
    const again = frameOf(await differ.next(snapshot({ [id(1)]: image(a) }), 4, false));
    expect(Object.values(again.assets)).toEqual([a]);
    expect(again.dropAssets).toEqual([secondDigest]);
  }, 60_000);

  const invalid: [string, PublicSnapshot, string][] = [
    ['an image from the web', snapshot({ [id(1)]: { type: 'image', src: 'https://example.org/a.png' } }), 'External images are not allowed'],
    ['an id of the wrong form', snapshot({ 'not-an-id': { type: 'rect' } }), 'Invalid objects'],
    ['an object not in the order', { ...snapshot({ [id(1)]: {} }), order: [] }, 'Invalid changes'],
    ['an id without an object', { ...snapshot({}), order: [id(1)] }, 'Incomplete scene'],
    ['an identity that differs from its key', snapshot({ [id(1)]: { driftpadId: id(2) } }), 'Invalid object identity'],
    ['a prototype key', snapshot({ [id(1)]: JSON.parse('{"__proto__":{"x":1}}') }), 'Invalid key'],
    ['an absurd number', snapshot({ [id(1)]: { left: 1e12 } }), 'Invalid number'],
    ['a zoom out of range', snapshot({}, { viewport: { x: 0, y: 0, zoom: 0, width: 1, height: 1 } }), 'Invalid viewport'],
    ['an unknown paper', snapshot({}, { background: 'plaid' }), 'Invalid preview'],
    ['source sizes on a rectangle', snapshot({ [id(1)]: { type: 'rect', driftpadSourceWidth: 10 } }), 'Invalid image dimensions'],
    ['an extra member', { ...snapshot({}), title: 'x' } as PublicSnapshot, 'Invalid scene'],
  ];
  it.each(invalid)('refuses %s', async (_name, scene, reason) => {
    await expect(new SceneDiffer().next(scene, 1, false)).rejects.toThrow(reason);
  });

  it('accepts dark papers and prepared images', async () => {
    const scene = snapshot({ [id(1)]: { type: 'Image', src: png('UklG'), driftpadSourceWidth: 640, driftpadSourceHeight: 480 } }, { background: 'slate-dark' });
    expect(await new SceneDiffer().next(scene, 1, false)).not.toBeNull();
  });
});
