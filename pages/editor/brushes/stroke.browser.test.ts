import { Circle, FabricImage, Path } from 'fabric';
import { describe, expect, it } from 'vitest';
import { BrushStroke, type BrushStyle, type BrushViewport, type StrokeInput } from './index';
import { rasterStrokesEncoded } from './stroke';

const viewport: BrushViewport = { transform: [1, 0, 0, 1, 0, 0], canvasWidth: 600, canvasHeight: 400, devicePixelRatio: 1 };

function wave(count = 40, from = { x: 100, y: 200 }): StrokeInput[] {
  return Array.from({ length: count }, (_, i) => ({ x: from.x + i * 8, y: from.y + Math.sin(i / 5) * 40, timeStamp: i * 16 }));
}

async function draw(style: BrushStyle, inputs: StrokeInput[], options = {}, preview = true) {
  const stroke = new BrushStroke(style, viewport, options);
  stroke.begin(inputs[0]);
  const top = document.createElement('canvas').getContext('2d')!;
  for (const input of inputs.slice(1)) {
    stroke.add(input);
    if (preview) stroke.drawPreview(top);
  }
  const record = stroke.audienceStroke();
  return { stroke, record, objects: await stroke.finish() };
}

/** Pixels of an image object's source, to compare renderings. */
async function pixelsOf(image: FabricImage): Promise<Uint8ClampedArray> {
  const el = image.getElement();
  const canvas = document.createElement('canvas');
  ({ width: canvas.width, height: canvas.height } = image.getOriginalSize());
  const ctx = canvas.getContext('2d')!;
  ctx.drawImage(el, 0, 0);
  return ctx.getImageData(0, 0, canvas.width, canvas.height).data;
}

describe('finished strokes', () => {
  it('normal and eraser leave paths; a click leaves nothing', async () => {
    const normal = (await draw({ kind: 'normal', color: '#4d735c', width: 5 }, wave())).objects;
    expect(normal).toHaveLength(1);
    expect(normal[0]).toBeInstanceOf(Path);
    expect(normal[0]).toMatchObject({
      stroke: '#4d735c', strokeWidth: 5, strokeLineCap: 'round', strokeLineJoin: 'round',
      driftpadKind: 'stroke', driftpadBrushKind: 'normal', driftpadColor: '#4d735c', driftpadBaseWidth: 5,
    });
    const eraser = await draw({ kind: 'eraser', color: '#4d735c', width: 5 }, wave());
    expect(eraser.objects[0]).toMatchObject({ stroke: '#171717', strokeWidth: 10, globalCompositeOperation: 'destination-out', selectable: false });
    expect(eraser.objects[0]).not.toHaveProperty('driftpadBrushKind');
    expect(eraser.record).toMatchObject({ kind: 'eraser', width: 10 });
    expect((await draw({ kind: 'normal', color: '#000000', width: 5 }, [{ x: 5, y: 5 }, { x: 5, y: 5 }])).objects).toEqual([]);
  });

  it('fountain leaves an outline, or a dot of 0.55w for a click', async () => {
    const line = await draw({ kind: 'fountain', color: '#b85d5b', width: 6 }, wave());
    expect(line.objects[0]).toBeInstanceOf(Path);
    expect(line.objects[0]).toMatchObject({ fill: '#b85d5b', strokeWidth: 0, driftpadBrushKind: 'fountain' });
    expect(line.record.points[1]).toHaveProperty('time', 16);
    const dot = (await draw({ kind: 'fountain', color: '#b85d5b', width: 6 }, [{ x: 30, y: 40 }])).objects[0];
    expect(dot).toBeInstanceOf(Circle);
    expect(dot).toMatchObject({ left: 30, top: 40, originX: 'center', fill: '#b85d5b' });
    expect((dot as Circle).radius).toBeCloseTo(3.3);
  });

  it('marker leaves a raster image placed at its scene position; a click leaves a chisel mark', async () => {
    const zoomed: BrushViewport = { ...viewport, transform: [2, 0, 0, 2, -100, -50] };
    const stroke = new BrushStroke({ kind: 'marker', color: '#c77c42', width: 4 }, zoomed);
    const inputs = wave(20);
    stroke.begin(inputs[0]);
    stroke.add(...inputs.slice(1));
    const [image] = await stroke.finish();
    expect(image).toBeInstanceOf(FabricImage);
    expect(image).toMatchObject({ originX: 'left', originY: 'top', scaleX: 0.5, objectCaching: false, driftpadBrushKind: 'marker', driftpadColor: '#c77c42' });
    // The tip half-length is 3.2 × 4 × 2 / 2 screen px; the image starts near the first sample.
    expect(image.left).toBeGreaterThan(100 - 10);
    expect(image.left).toBeLessThan(100);
    expect((image as FabricImage).getSrc()).toMatch(/^data:image\/png;base64,/);
    const click = (await draw({ kind: 'marker', color: '#c77c42', width: 4 }, [{ x: 50, y: 50 }])).objects[0];
    expect(click).toBeInstanceOf(FabricImage);
    expect(click.width).toBeLessThan(16);
  });

  it('a raster stroke\'s saved image is encoded off the page, and holds its pixels', async () => {
    const pageEncodes: unknown[] = [];
    const encode = HTMLCanvasElement.prototype.toDataURL;
    HTMLCanvasElement.prototype.toDataURL = function (this: HTMLCanvasElement, ...args: Parameters<typeof encode>) {
      pageEncodes.push(args[0]);
      return encode.apply(this, args);
    };
    try {
      const [image] = (await draw({ kind: 'marker', color: '#3a7bd5', width: 6 }, wave(30))).objects as FabricImage[];
      const drawn = await pixelsOf(image);
      // The worker's PNG arrives a moment later (its first start can take seconds on a
      // busy machine); the page never encodes it, then or for the record.
      await rasterStrokesEncoded();
      const src = image.toObject().src as string;
      expect(pageEncodes).toEqual([]);
      expect(src).toMatch(/^data:image\/png;base64,/);
      const decoded = await FabricImage.fromURL(src);
      expect(decoded.width).toBe(image.width);
      const back = await pixelsOf(decoded);
      expect(back.length).toBe(drawn.length);
      let worst = 0;
      for (let i = 0; i < drawn.length; i++) worst = Math.max(worst, Math.abs(back[i] - drawn[i]));
      expect(worst).toBeLessThanOrEqual(1);
    } finally {
      HTMLCanvasElement.prototype.toDataURL = encode;
    }
  });

  it('live stroke record carries samples, pressure from pens only, and a seed for pencil and wash', async () => {
    const pen = wave(5).map((p) => ({ ...p, pointerType: 'pen', pressure: 0.4 }));
    const { record } = await draw({ kind: 'pencil', color: '#252c2a', width: 3 }, pen, { random: () => 0.5 });
    expect(record).toMatchObject({ kind: 'pencil', color: '#252c2a', width: 3, seed: 1073741824 });
    expect(record.points).toHaveLength(5);
    expect(record.points[0]).toEqual({ x: 100, y: 200, pressure: 0.4 });
    const mouse = await draw({ kind: 'marker', color: '#252c2a', width: 3 }, wave(3).map((p) => ({ ...p, pointerType: 'mouse', pressure: 0.5 })));
    expect(mouse.record.points[0]).toEqual({ x: 100, y: 200 });
    expect(mouse.record).not.toHaveProperty('seed');
  });
});

describe('natural media', () => {
  it('the same seed gives identical pixels, another seed other pixels', async () => {
    const style: BrushStyle = { kind: 'pencil', color: '#252c2a', width: 4 };
    const render = async (seed: number) => {
      const { objects } = await draw(style, wave(30), { random: () => (seed - 1) / 2147483646 });
      return pixelsOf(objects[0] as FabricImage);
    };
    const a = await render(777);
    const b = await render(777);
    const c = await render(778);
    expect(a.length).toBeGreaterThan(1000);
    expect(b).toEqual(a);
    expect(c).not.toEqual(a);
    // Ink in the stroke colour (within the rounding of premultiplied alpha).
    let inked = 0;
    for (let i = 0; i < a.length; i += 4) {
      if (a[i + 3] < 200) continue;
      inked++;
      [0x25, 0x2c, 0x2a].forEach((v, k) => expect(Math.abs(a[i + k] - v)).toBeLessThanOrEqual(2));
    }
    expect(inked).toBeGreaterThan(20);
  }, 60000);

  it('wash renders as a translucent raster image', async () => {
    const { objects } = await draw({ kind: 'watercolor', color: '#4f84a0', width: 6 }, wave(12));
    expect(objects[0]).toBeInstanceOf(FabricImage);
    expect(objects[0]).toMatchObject({ driftpadBrushKind: 'watercolor', scaleX: 1 });
  }, 60000);

  it('without WebGL2 shows a translucent line and stores a vector path', async () => {
    const warnings: string[] = [];
    const noGl = () => { throw new Error('WebGL2 is not available.'); };
    const stroke = new BrushStroke({ kind: 'pencil', color: '#4d735c', width: 10 }, viewport, { createNaturalMedia: noGl, warn: (m) => warnings.push(m) });
    const inputs = wave(10);
    stroke.begin(inputs[0]);
    const top = document.createElement('canvas');
    top.width = 600; top.height = 400;
    stroke.add(...inputs.slice(1));
    stroke.drawPreview(top.getContext('2d')!);
    // The preview line is 0.8 alpha of the colour.
    const px = top.getContext('2d')!.getImageData(100, 200, 1, 1).data;
    expect(px[3]).toBe(Math.round(0.8 * 255));
    const [path] = await stroke.finish();
    expect(path).toBeInstanceOf(Path);
    expect(path).toMatchObject({ stroke: '#4d735c', strokeWidth: 10, driftpadKind: 'stroke' });
    expect(path).not.toHaveProperty('driftpadBrushKind');
    expect(warnings).toEqual(['[Driftpad] pencil live preview unavailable.', '[Driftpad] pencil rendering unavailable; using the vector brush fallback.']);
  });

  it('a stroke over 8,192 scene units without a preview surface falls back to a vector path', async () => {
    const warnings: string[] = [];
    const { objects } = await draw({ kind: 'pencil', color: '#000000', width: 2 }, [{ x: 0, y: 0 }, { x: 9000, y: 0 }], { warn: (m: string) => warnings.push(m) }, false);
    expect(objects[0]).toBeInstanceOf(Path);
    expect(warnings).toEqual(['[Driftpad] pencil rendering unavailable; using the vector brush fallback.']);
  });
});
