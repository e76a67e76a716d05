import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { commands } from 'vitest/browser';
import { Rect, Textbox, type FabricObject } from 'fabric';
import { driftpadFields } from '../document/properties';
import { paperBaseColor } from '../engine/paper-painter';
import { mountHarness, settle, type Harness } from '../../test-support/engine-harness';
import { pasteImage } from '../tools';
import { chooseBrush } from '../tools/keys';
import { addMindTopic, placeMindRoot, setShapeTitle } from '../diagrams';
import { createNode, defaultNodeStyle } from '../diagrams/nodes';
import { isConnector, isConnectorLabel, isMindTopic } from '../diagrams/model';
import { renderExport, renderExportPng, renderExportPngFile, renderExportSvg } from './renderers';

declare module 'vitest/browser' {
  interface BrowserCommands {
    rsvgConvert(svg: string, width: number, height: number): Promise<string>;
  }
}

let h: Harness;
beforeEach(() => { h = mountHarness('select'); });
afterEach(() => h.dispose());

const box = (left: number, top: number, width: number, height: number, extra: Record<string, unknown> = {}) =>
  new Rect({ left, top, width, height, originX: 'left', originY: 'top', strokeWidth: 0, fill: '#3366cc', ...extra });

function add(...objects: FabricObject[]): void {
  h.engine.canvas.add(...objects);
  h.engine.commit();
}

function pixel(canvas: HTMLCanvasElement, x: number, y: number): number[] {
  return [...canvas.getContext('2d')!.getImageData(x, y, 1, 1).data];
}

const hex = (color: string) => [1, 3, 5].map((i) => parseInt(color.slice(i, i + 2), 16));

describe('export bounds and the PNG renderer', () => {
  it('pads a lone 100 × 50 rectangle by 32 units and paints the paper behind it at scale 2', async () => {
    add(box(0, 0, 100, 50));
    expect(renderExport(h.engine, 'all', (bounds) => bounds)).toEqual({ left: -32, top: -32, width: 164, height: 114 });
    const picture = (await renderExportPng(h.engine, 'all'))!;
    expect([picture.width, picture.height]).toEqual([328, 228]);
    expect(pixel(picture, 2, 2)).toEqual([...hex(paperBaseColor(h.engine.background, h.engine.appearance)), 255]);
    expect(pixel(picture, 164, 114)).toEqual([0x33, 0x66, 0xcc, 255]);
    const transparent = (await renderExportPng(h.engine, 'all', { transparent: true }))!;
    expect(pixel(transparent, 2, 2)[3]).toBe(0);
    expect(pixel(transparent, 164, 114)).toEqual([0x33, 0x66, 0xcc, 255]);
  });

  it('lowers the scale of a too large export to the 8,192-pixel cap instead of cropping', async () => {
    add(box(0, 0, 5000, 10), box(4990, 0, 10, 10, { fill: '#cc3333' }));
    const picture = (await renderExportPng(h.engine, 'all', { scale: 4 }))!;
    const r = 8192 / 5064;
    expect([picture.width, picture.height]).toEqual([8192, Math.floor(74 * r)]);
    // The far end is still in the picture.
    expect(pixel(picture, Math.floor((32 + 4995) * r), Math.floor(37 * r))).toEqual([0xcc, 0x33, 0x33, 255]);
  });

  it('renders objects the current view does not show, and leaves the view alone', async () => {
    add(box(0, 0, 100, 50));
    h.engine.setView({ zoom: 0.5, x: 5000, y: 5000 });
    const before = [...h.engine.canvas.viewportTransform];
    const picture = (await renderExportPng(h.engine, 'all'))!;
    expect(pixel(picture, 164, 114)).toEqual([0x33, 0x66, 0xcc, 255]);
    expect(h.engine.canvas.viewportTransform).toEqual(before);
  });

  it('is nothing for an empty drawing', async () => {
    expect(renderExport(h.engine, 'all', () => 'rendered')).toBeUndefined();
    expect(await renderExportPng(h.engine, 'all')).toBeNull();
    expect(renderExportSvg(h.engine, 'selection')).toBeNull();
  });
});

describe('the export set', () => {
  it('takes the selection with its connector labels and 12 units of padding, else everything', () => {
    const connector = box(0, 0, 100, 20);
    const far = box(1000, 1000, 10, 10);
    const label = new Textbox('yes', { left: 300, top: 300, width: 40, originX: 'left', originY: 'top' });
    add(connector, far, label);
    driftpadFields(label).driftpadConnectionLabel = driftpadFields(connector).driftpadId;
    h.engine.select([connector]);
    const seen = renderExport(h.engine, 'selection', (bounds, plan) => ({ bounds, objects: plan.objects }))!;
    expect(seen.objects).toEqual([connector, label]);
    expect(seen.bounds.left).toBe(-12);
    expect(seen.bounds.top).toBe(-12);
    expect(seen.bounds.left + seen.bounds.width).toBeCloseTo(label.getCoords()[1].x + 12);
    h.engine.canvas.discardActiveObject();
    const everything = renderExport(h.engine, 'selection', (bounds, plan) => ({ bounds, count: plan.objects.length }))!;
    expect(everything.count).toBe(3);
    expect(everything.bounds.left).toBe(-12);
    expect(everything.bounds.left + everything.bounds.width).toBe(1010 + 12);
  });

  it('brings a selected topic’s subtree with its branches, and a selected connector’s label', () => {
    const root = placeMindRoot(h.engine, { x: 100, y: 300 });
    const a = addMindTopic(h.engine, 'child')!;
    const a1 = addMindTopic(h.engine, 'child')!;
    h.engine.select([root]);
    const b = addMindTopic(h.engine, 'child')!;
    h.engine.select([a]);
    const chosen = renderExport(h.engine, 'selection', (_bounds, plan) => plan.objects)!;
    const topics = chosen.filter(isMindTopic);
    expect(new Set(topics)).toEqual(new Set([a, a1]));
    expect(chosen.filter(isConnector)).toHaveLength(1);
    expect(chosen).not.toContain(root);
    expect(chosen).not.toContain(b);

    const left = createNode('rectangle', { left: 50, top: 700, width: 164, height: 64 }, defaultNodeStyle('rectangle'), '');
    const right = createNode('rectangle', { left: 400, top: 700, width: 164, height: 64 }, defaultNodeStyle('rectangle'), '');
    add(left, right);
    h.engine.setTool('arrow');
    h.drag([[214, 732], [402, 733]]);
    h.engine.setTool('select');
    const connector = h.engine.canvas.getObjects().filter(isConnector).find((c) => !c.driftpadConnection.mindBranch)!;
    h.engine.select([connector]);
    expect(setShapeTitle(h.engine, 'Yes')).toBe(true);
    h.engine.select([connector]);
    const withLabel = renderExport(h.engine, 'selection', (_bounds, plan) => plan.objects)!;
    expect(withLabel).toHaveLength(2);
    expect(withLabel[0]).toBe(connector);
    expect(isConnectorLabel(withLabel[1])).toBe(true);
  });

  it('hides the rest at the identity view while rendering and restores view, selection and objects even when rendering throws', () => {
    const a = box(0, 0, 10, 10);
    const b = box(50, 0, 10, 10);
    const c = box(100, 0, 10, 10, { visible: false });
    add(a, b, c);
    h.engine.setTool('select');
    h.engine.select([a, b]);
    h.engine.setView({ zoom: 2, x: 30, y: -40 });
    const view = [...h.engine.canvas.viewportTransform];
    h.engine.select([a]);
    let during: unknown;
    expect(() => renderExport(h.engine, 'selection', () => {
      during = {
        view: [...h.engine.canvas.viewportTransform], active: h.engine.canvas.getActiveObject() ?? null,
        visible: [a.visible, b.visible, c.visible], excluded: [a.excludeFromExport, b.excludeFromExport],
      };
      throw new Error('renderer broke');
    })).toThrow('renderer broke');
    expect(during).toEqual({ view: [1, 0, 0, 1, 0, 0], active: null, visible: [true, false, false], excluded: [false, true] });
    expect(h.engine.canvas.viewportTransform).toEqual(view);
    expect(h.engine.selectedObjects()).toEqual([a]);
    expect([a.visible, b.visible, c.visible]).toEqual([true, true, false]);
    expect([b.excludeFromExport, c.excludeFromExport]).toEqual([false, false]);
    expect(h.engine.tool).toBe('select');
  });

  it('keeps a multiple selection and exports its members where they are on the canvas', async () => {
    const a = box(0, 0, 10, 10);
    const b = box(90, 40, 10, 10, { fill: '#cc3333' });
    add(a, b, box(500, 500, 10, 10));
    h.engine.select([a, b]);
    const picture = (await renderExportPng(h.engine, 'selection', { scale: 1 }))!;
    expect([picture.width, picture.height]).toEqual([124, 74]);
    expect(pixel(picture, 12 + 95, 12 + 45)).toEqual([0xcc, 0x33, 0x33, 255]);
    const svg = renderExportSvg(h.engine, 'selection')!;
    expect(svg).toContain('viewBox="-12 -12 124 74"');
    expect(svg).toMatch(/width="124" height="74"/);
    expect(h.engine.selectedObjects()).toEqual([a, b]);
  });
});

/** Decodes a PNG (data URL or base64) into pixels of the given size. */
async function pixelsOf(source: string, width: number, height: number): Promise<Uint8ClampedArray> {
  const image = new Image();
  image.src = source.startsWith('data:') ? source : `data:image/png;base64,${source}`;
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d')!;
  ctx.drawImage(image, 0, 0, width, height);
  return ctx.getImageData(0, 0, width, height).data;
}

/** Share of pixels whose colour over white differs by more than 64 in some channel. */
function strongDifference(a: Uint8ClampedArray, b: Uint8ClampedArray): number {
  let differing = 0;
  const overWhite = (data: Uint8ClampedArray, i: number) => 255 - (data[i + 3] * (255 - data[i])) / 255;
  for (let i = 0; i < a.length; i += 4) {
    for (let channel = 0; channel < 3; channel += 1) {
      if (Math.abs(overWhite(a, i + channel) - overWhite(b, i + channel)) > 64) {
        differing += 1;
        break;
      }
    }
  }
  return differing / (a.length / 4);
}

async function drawEveryKind(): Promise<void> {
  const stroke = (points: [number, number][]) => { h.drag(points); };
  h.engine.setTool('rectangle');
  stroke([[40, 40], [260, 200]]);
  h.engine.style.fill = '#f2c14e';
  h.engine.setTool('ellipse');
  stroke([[300, 60], [420, 180]]);
  h.engine.style.fill = 'transparent';
  const brushes = ['normal', 'marker', 'pencil', 'watercolor', 'fountain'] as const;
  for (const [index, brush] of brushes.entries()) {
    h.engine.setTool('pen');
    chooseBrush(h.engine, brush);
    h.engine.style.width = 8;
    const y = 260 + index * 50;
    stroke([[60, y], [160, y + 20], [260, y - 10], [360, y + 15]]);
    await settle();
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  // The eraser cuts through the rectangle and the strokes beneath it.
  h.engine.setTool('eraser');
  h.engine.style.width = 12;
  stroke([[150, 30], [150, 520]]);
  await new Promise((resolve) => setTimeout(resolve, 50));
  h.engine.setTool('select');
  add(new Textbox('Quillmark export', {
    left: 440, top: 260, width: 300, originX: 'left', originY: 'top', fontSize: 28,
    fontFamily: h.engine.style.fontFamily, fill: '#252c2a',
  }));
  const tile = document.createElement('canvas');
  tile.width = 60;
  tile.height = 40;
  const tctx = tile.getContext('2d')!;
  tctx.fillStyle = '#2a9d8f';
  tctx.fillRect(0, 0, 60, 40);
  tctx.fillStyle = '#e76f51';
  tctx.fillRect(20, 10, 20, 20);
  const file = await new Promise<Blob>((resolve) => tile.toBlob((blob) => resolve(blob!), 'image/png'));
  await pasteImage(h.engine, new File([file], 'tile.png', { type: 'image/png' }), { x: 600, y: 460 });
  await settle();
}

describe('banded rendering', () => {
  const whole = { bandPixels: 1 << 30 };
  // Bands of one texture tile (160 rows): the drawing below spans several.
  const banded = { bandPixels: 1, yielder: () => new Promise<void>((resolve) => setTimeout(resolve, 0)) };

  async function decoded(png: Blob, width: number, height: number): Promise<Uint8ClampedArray> {
    const image = await createImageBitmap(png, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
    const canvas = document.createElement('canvas');
    [canvas.width, canvas.height] = [width, height];
    canvas.getContext('2d')!.drawImage(image, 0, 0);
    return canvas.getContext('2d')!.getImageData(0, 0, width, height).data;
  }

  /**
   * Pixels that differ by more than `tolerance`, in all and in the worst row.
   * The raster library may filter an image clipped at a band edge a little
   * differently; a seam or a shifted texture changes whole rows.
   */
  function differing(a: Uint8ClampedArray, b: Uint8ClampedArray, width: number, alphaOnlyEdges = false,
    tolerance = 0): { share: number; worstRow: number } {
    const rows = new Map<number, number>();
    let count = 0;
    for (let i = 0; i < a.length; i += 4) {
      // Half-covered edges go through premultiplied canvases on both sides.
      if (alphaOnlyEdges && b[i + 3] !== 255 && b[i + 3] !== 0) continue;
      const change = Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2]), Math.abs(a[i + 3] - b[i + 3]));
      if (change > tolerance) {
        count += 1;
        const row = Math.floor(i / 4 / width);
        rows.set(row, (rows.get(row) ?? 0) + 1);
      }
    }
    return { share: count / (a.length / 4), worstRow: Math.max(0, ...rows.values()) / width };
  }

  const nearlySame = (found: { share: number; worstRow: number }) => {
    expect(found.share).toBeLessThan(0.0005);
    expect(found.worstRow).toBeLessThan(0.02);
  };

  it.each([
    { paper: 'watercolor', transparent: false },
    { paper: 'paper', transparent: false },
    { paper: 'grid', transparent: true },
  ])('draws the same pixels in bands as in one piece, and the PNG file holds them: $paper, transparent $transparent',
    async ({ paper, transparent }) => {
      h.engine.setBackground(paper);
      await drawEveryKind();
      const options = { transparent, scale: 1.37 };
      const one = (await renderExportPng(h.engine, 'all', options, whole))!;
      const bands = (await renderExportPng(h.engine, 'all', options, banded))!;
      const { width, height } = one;
      expect(height).toBeGreaterThan(3 * 160);
      const expected = one.getContext('2d')!.getImageData(0, 0, width, height).data;
      // Dots' edges may round one or two levels apart at another offset.
      nearlySame(differing(bands.getContext('2d')!.getImageData(0, 0, width, height).data, expected, width, false, 2));
      const file = (await renderExportPngFile(h.engine, 'all', options, banded))!;
      expect([file.width, file.height]).toEqual([width, height]);
      nearlySame(differing(await decoded(file.png, width, height), expected, width, transparent, 2));
    });

  it('is nothing for an empty drawing', async () => {
    expect(await renderExportPngFile(h.engine, 'all')).toBeNull();
  });
});

describe('SVG export', () => {
  it('writes every kind of object so an independent renderer draws what the PNG shows', async () => {
    await drawEveryKind();
    const kinds = new Set(h.engine.canvas.getObjects().map((o) => `${h.engine.objectKind(o)}:${o.type}`));
    expect([...kinds].sort()).toEqual(expect.arrayContaining(['image:image', 'shape:rect', 'shape:ellipse', 'stroke:path', 'stroke:image', 'text:textbox']));
    expect(h.engine.canvas.getObjects().some((o) => o.globalCompositeOperation === 'destination-out')).toBe(true);
    const png = (await renderExportPng(h.engine, 'all', { transparent: true }))!;
    const svg = renderExportSvg(h.engine, 'all')!;
    const { width, height } = png;
    const fromSvg = await pixelsOf(await commands.rsvgConvert(svg, width, height), width, height);
    const fromPng = png.getContext('2d')!.getImageData(0, 0, width, height).data;
    const share = strongDifference(fromPng, fromSvg);
    console.info(`SVG vs PNG: ${(share * 100).toFixed(2)}% of ${width} × ${height} pixels differ strongly`);
    expect(share).toBeLessThan(0.01);
  });
});

describe('the view snapshot', () => {
  it('is a JPEG of the view at most 1280 × 720 with the paper, the objects and the pen stroke in progress', async () => {
    h.paper.style.width = '1600px';
    h.paper.style.height = '1000px';
    h.engine.resize();
    add(box(100, 100, 100, 100));
    h.engine.setView({ zoom: 2, x: -100, y: 0 });
    h.engine.setTool('pen');
    h.engine.style.color = '#cc3333';
    h.engine.style.width = 20;
    h.down(1000, 800);
    for (let x = 1000; x <= 1400; x += 20) h.move(x, 800);
    await settle();
    const s = 720 / 1000;
    const frame = h.engine.audienceFrame();
    expect(frame.startsWith('/9j/')).toBe(true);
    const image = new Image();
    image.src = `data:image/jpeg;base64,${frame}`;
    await image.decode();
    expect([image.naturalWidth, image.naturalHeight]).toEqual([1152, 720]);
    const canvas = document.createElement('canvas');
    [canvas.width, canvas.height] = [1152, 720];
    const ctx = canvas.getContext('2d')!;
    ctx.drawImage(image, 0, 0);
    const near = (x: number, y: number, rgb: number[]) => {
      const [r, g, b] = ctx.getImageData(Math.round(x), Math.round(y), 1, 1).data;
      expect(Math.max(Math.abs(r - rgb[0]), Math.abs(g - rgb[1]), Math.abs(b - rgb[2]))).toBeLessThan(24);
    };
    // The rectangle's centre (150, 150) shows at (150·2 − 100, 300) on the canvas.
    near(200 * s, 300 * s, [0x33, 0x66, 0xcc]);
    near(1200 * s, 800 * s, [0xcc, 0x33, 0x33]);
    near(20, 20, hex(paperBaseColor(h.engine.background, h.engine.appearance)));
    h.up(1400, 800);
  });
});
