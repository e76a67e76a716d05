import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Ellipse, IText, Rect } from 'fabric';
import { mountHarness, settle, until, type Harness } from '../../test-support/engine-harness';
import { setSmartColor, setOutlineColor, setColor } from './index';

let h: Harness;
const tools: string[] = [];
const onTool = (e: Event) => tools.push((e as CustomEvent<{ tool: string }>).detail.tool);

beforeEach(() => {
  localStorage.clear();
  tools.length = 0;
  window.addEventListener('driftpad:tool', onTool);
});
afterEach(() => {
  window.removeEventListener('driftpad:tool', onTool);
  h?.dispose();
});

const wave = (from: [number, number], n = 30): [number, number][] =>
  Array.from({ length: n }, (_, i) => [from[0] + i * 8, from[1] + Math.round(Math.sin(i / 4) * 30)]);

describe('pen and eraser', () => {
  it('leaves one stroke per brush with its kind, colour and token, each as one undo step', async () => {
    h = mountHarness('pen');
    const { engine } = h;
    setSmartColor(engine, 'sage');
    const expected = { normal: 'Path', marker: 'Image', pencil: 'Image', watercolor: 'Image', fountain: 'Path' } as const;
    let row = 0;
    for (const [kind, type] of Object.entries(expected)) {
      engine.style.brushKind = kind as keyof typeof expected;
      h.drag(wave([60, 60 + row * 100]));
      await until(() => engine.canvas.getObjects().length === row + 1);
      const record = h.records()[row];
      expect(record, kind).toMatchObject({
        type, driftpadKind: 'stroke', driftpadBrushKind: kind, driftpadColor: '#4d735c', driftpadColorToken: 'sage',
      });
      row += 1;
    }
    expect(engine.undoDepth).toBe(5);
    await engine.undo();
    expect(engine.canvas.getObjects()).toHaveLength(4);
  });

  it('a click with the normal pen leaves nothing; a fixed colour leaves no token', async () => {
    h = mountHarness('pen');
    setColor(h.engine, '#112233');
    h.drag([[100, 100], [100, 100]]);
    await settle();
    expect(h.engine.canvas.getObjects()).toHaveLength(0);
    expect(h.engine.undoDepth).toBe(0);
    h.drag(wave([100, 100], 10));
    await until(() => h.engine.canvas.getObjects().length === 1);
    expect(h.records()[0]).toMatchObject({ stroke: '#112233', strokeWidth: 5, driftpadColor: '#112233' });
    expect(h.records()[0]).not.toHaveProperty('driftpadColorToken');
  });

  it('the eraser leaves a destination-out path of twice the width that the pointer cannot pick', async () => {
    h = mountHarness('eraser');
    h.engine.style.width = 7;
    h.drag(wave([100, 300], 12));
    await until(() => h.engine.canvas.getObjects().length === 1);
    const [eraser] = h.engine.canvas.getObjects();
    expect(eraser).toMatchObject({ selectable: false, evented: false });
    expect(h.records()[0]).toMatchObject({
      type: 'Path', stroke: '#171717', strokeWidth: 14, globalCompositeOperation: 'destination-out',
    });
    expect(h.records()[0]).not.toHaveProperty('driftpadBrushKind');
  });
});

describe('freehand previews', () => {
  it('the eraser shows the paper through the scene while it is drawn; the pen draws on the top layer', async () => {
    h = mountHarness('eraser');
    const { engine } = h;
    engine.canvas.add(new Rect({ left: 0, top: 0, width: 400, height: 400, originX: 'left', originY: 'top', fill: '#ff0000', strokeWidth: 0 }));
    engine.canvas.renderAll();
    const alphaAt = (ctx: CanvasRenderingContext2D, x: number, y: number) => {
      const ratio = engine.canvas.getRetinaScaling();
      return ctx.getImageData(Math.round(x * ratio), Math.round(y * ratio), 1, 1).data[3];
    };
    expect(alphaAt(engine.canvas.getContext(), 150, 200)).toBe(255);
    h.down(100, 200);
    h.move(150, 200);
    h.move(200, 200);
    await settle();
    expect(alphaAt(engine.canvas.getContext(), 150, 200)).toBe(0);
    expect(h.engine.canvas.getObjects()).toHaveLength(1);
    // A render in the middle of the stroke (another edit) shows in its next frames.
    engine.canvas.add(new Rect({ left: 500, top: 100, width: 50, height: 50, originX: 'left', originY: 'top', fill: '#0000ff', strokeWidth: 0 }));
    engine.canvas.renderAll();
    h.move(250, 200);
    await settle();
    expect(alphaAt(engine.canvas.getContext(), 525, 125)).toBe(255);
    expect(alphaAt(engine.canvas.getContext(), 240, 200)).toBe(0);
    expect(alphaAt(engine.canvas.getContext(), 150, 200)).toBe(0);
    engine.canvas.remove(engine.canvas.getObjects()[1]);
    h.up(200, 200);
    await until(() => engine.canvas.getObjects().length === 2);
    engine.canvas.renderAll();
    expect(alphaAt(engine.canvas.getContext(), 150, 200)).toBe(0);
    expect(alphaAt(engine.canvas.getContext(), 150, 300)).toBe(255);

    engine.setTool('pen');
    h.down(100, 450);
    h.move(200, 450);
    await settle();
    expect(alphaAt(engine.canvas.contextTop, 150, 450)).toBeGreaterThan(0);
    h.key('Escape');
    engine.cancelTool();
    await settle();
    expect(alphaAt(engine.canvas.contextTop, 150, 450)).toBe(0);
    h.up(200, 450);
    await settle();
    expect(engine.canvas.getObjects()).toHaveLength(2);
  });
});

describe('shapes', () => {
  it.each([
    ['rectangle', [[100, 100], [160, 140]], false, { type: 'Rect', left: 100, top: 100, width: 60, height: 40 }],
    ['rectangle', [[100, 100], [160, 140]], true, { type: 'Rect', left: 100, top: 100, width: 60, height: 60 }],
    ['rectangle', [[200, 200], [150, 190]], true, { type: 'Rect', left: 150, top: 150, width: 50, height: 50 }],
    ['ellipse', [[100, 100], [180, 140]], false, { type: 'Ellipse', rx: 40, ry: 20 }],
    ['ellipse', [[100, 100], [180, 140]], true, { type: 'Ellipse', rx: 40, ry: 40 }],
    ['rectangle', [[100, 100], [103, 100]], false, { type: 'Rect', width: 3, height: 0 }],
  ] as const)('%s over %j (Shift %s)', async (tool, points, shiftKey, expected) => {
    h = mountHarness(tool);
    h.drag(points.map((p) => [...p]) as [number, number][], { shiftKey });
    expect(h.records()).toHaveLength(1);
    expect(h.records()[0]).toMatchObject({
      ...expected, originX: 'left', originY: 'top', stroke: '#252c2a', strokeWidth: 5, fill: '',
      driftpadKind: 'shape', driftpadColorToken: 'ink',
    });
    expect(h.engine.tool).toBe('select');
    expect(tools.at(-1)).toBe('select');
    expect(h.engine.selectedObjects()).toHaveLength(1);
    expect(h.engine.canvas.getObjects()[0].selectable).toBe(true);
  });

  it('a rectangle dragged over 2 × 2 units leaves nothing', () => {
    h = mountHarness('rectangle');
    h.drag([[100, 100], [102, 102]]);
    expect(h.records()).toHaveLength(0);
    expect(h.engine.tool).toBe('rectangle');
  });

  it('releasing Shift mid-drag gives an ellipse again on the next move', () => {
    h = mountHarness('ellipse');
    h.down(100, 100);
    h.move(180, 140, { shiftKey: true });
    const preview = h.engine.canvas.getObjects()[0] as Ellipse;
    expect([preview.rx, preview.ry]).toEqual([40, 40]);
    h.move(180, 140);
    expect([preview.rx, preview.ry]).toEqual([40, 20]);
    h.up(180, 140);
  });

  it('with the outline set to none, the selection and the next shape have no stroke or token', () => {
    h = mountHarness('rectangle');
    setSmartColor(h.engine, 'coral');
    h.drag([[100, 100], [200, 200]]);
    expect(h.records()[0]).toMatchObject({ stroke: '#b85d5b', driftpadColorToken: 'coral' });
    setOutlineColor(h.engine, '');
    expect(h.records()[0]).toMatchObject({ stroke: '', driftpadColorToken: null });
    expect(h.engine.undoDepth).toBe(2);
    h.engine.setTool('rectangle');
    h.drag([[300, 300], [350, 350]]);
    expect(h.records()[1]).toMatchObject({ stroke: '', driftpadColorToken: null });
    h.engine.canvas.discardActiveObject();
    h.engine.setTool('rectangle');
    setSmartColor(h.engine, 'ocean');
    h.drag([[400, 100], [450, 150]]);
    expect(h.records()[2]).toMatchObject({ stroke: '#4f84a0', driftpadColorToken: 'ocean' });
    expect(h.engine.canvas.getObjects()[2]).toBeInstanceOf(Rect);
  });
});

describe('text', () => {
  it('a click places an editing text with its placeholder selected; Escape ends editing and selects the select tool', async () => {
    h = mountHarness('text');
    setSmartColor(h.engine, 'iris');
    h.down(300, 200);
    h.up(300, 200);
    const text = h.engine.canvas.getObjects()[0] as IText;
    expect(text).toBeInstanceOf(IText);
    expect(text.isEditing).toBe(true);
    expect(text.text).toBe('Type here');
    expect([text.selectionStart, text.selectionEnd]).toEqual([0, 9]);
    expect(h.records()[0]).toMatchObject({
      type: 'IText', originX: 'center', originY: 'center', left: 300, top: 200, fill: '#7e70a3', fontSize: 28,
      fontWeight: '400', lineHeight: 1.25, driftpadKind: 'text', driftpadColorToken: 'iris',
    });
    expect(h.engine.undoDepth).toBe(1);
    text.hiddenTextarea!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', keyCode: 27, bubbles: true }));
    expect(text.isEditing).toBe(false);
    expect(h.engine.tool).toBe('select');
    expect(tools.at(-1)).toBe('select');
  });
});

describe('tool changes', () => {
  it('choosing a non-selecting tool drops the selection; cursors follow the tool', () => {
    h = mountHarness('rectangle');
    h.drag([[100, 100], [200, 200]]);
    expect(h.engine.selectedObjects()).toHaveLength(1);
    const cursors: Record<string, string> = {
      select: 'default', pan: 'grab', pen: 'crosshair', eraser: 'crosshair', rectangle: 'crosshair',
      ellipse: 'crosshair', arrow: 'crosshair', text: 'text', magnet: 'copy',
    };
    for (const [tool, cursor] of Object.entries(cursors)) {
      h.engine.setTool(tool);
      expect(h.engine.canvas.defaultCursor, tool).toBe(cursor);
    }
    expect(h.engine.selectedObjects()).toHaveLength(0);
  });
});
