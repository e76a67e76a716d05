import { afterEach, describe, expect, it } from 'vitest';
import { Path, Rect, type FabricObject } from 'fabric';
import { mountHarness, type Harness } from '../../test-support/engine-harness';
import {
  elementBackground, elementOutline, setColor, setElementBackground, setSmartColor, setTextStyle, setWidth,
} from './index';
import { createText } from './text-tool';

let h: Harness;
afterEach(() => h?.dispose());

function add(engine: Harness['engine'], ...objects: FabricObject[]): void {
  engine.canvas.add(...objects);
  engine.commit();
}

const rect = (left: number, extra: Record<string, unknown> = {}) => new Rect({
  left, top: 50, width: 40, height: 40, originX: 'left', originY: 'top', stroke: '#252c2a', strokeWidth: 5, fill: '',
  driftpadKind: 'shape', ...extra,
});
const path = () => new Path('M 0 0 Q 10 10 20 0', {
  stroke: '#252c2a', strokeWidth: 5, fill: null as never, driftpadKind: 'stroke', driftpadBrushKind: 'normal', driftpadColor: '#252c2a',
});

describe('colour on a selection', () => {
  it('gives every selected object the token and the colour by kind in one undo step', async () => {
    h = mountHarness('select');
    const { engine } = h;
    const text = createText(engine, { x: 300, y: 300 });
    add(engine, rect(10), path(), text);
    engine.select(engine.canvas.getObjects());
    const before = engine.undoDepth;
    setSmartColor(engine, 'teal');
    expect(engine.undoDepth).toBe(before + 1);
    engine.canvas.discardActiveObject();
    const [r, p, t] = h.records();
    expect(r).toMatchObject({ stroke: '#16776e', driftpadColorToken: 'teal' });
    expect(p).toMatchObject({ stroke: '#16776e', driftpadColor: '#16776e', driftpadColorToken: 'teal' });
    expect(t).toMatchObject({ fill: '#16776e', driftpadColorToken: 'teal' });
    // Dark appearance re-derives smart colours; a fixed colour stays.
    engine.select([engine.canvas.getObjects()[0]]);
    setColor(engine, '#ABCDEF');
    engine.canvas.discardActiveObject();
    engine.setAppearance('dark');
    const [r2, p2, t2] = h.records();
    expect(r2).toMatchObject({ stroke: '#abcdef', driftpadColorToken: null });
    expect(p2).toMatchObject({ stroke: '#65d0c0', driftpadColorToken: 'teal' });
    expect(t2).toMatchObject({ fill: '#65d0c0' });
    await engine.undo();
    expect(h.records()[0]).toMatchObject({ driftpadColorToken: 'teal' });
  });

  it('an unrecognisable colour is ignored', () => {
    h = mountHarness('rectangle');
    setColor(h.engine, 'definitely not a colour');
    expect(h.engine.style.color).toBe('#252c2a');
  });

  it('reports the outline of the selection, mixed when the bodies differ', () => {
    h = mountHarness('select');
    const { engine } = h;
    add(engine, rect(10), rect(100, { stroke: '#ff0000' }), path());
    expect(elementOutline(engine)).toBeNull();
    engine.setTool('rectangle');
    expect(elementOutline(engine)).toEqual({ color: '#252c2a', token: 'ink' });
    engine.setTool('select');
    const [a, b, p] = engine.canvas.getObjects();
    engine.select([a, b]);
    expect(elementOutline(engine)).toMatchObject({ color: 'mixed' });
    engine.select([a, p]);
    expect(elementOutline(engine)).toBeNull();
  });
});

describe('fill, highlight, width and text style', () => {
  it('fills shapes whose fill differs, dropping fill tokens, as one step', () => {
    h = mountHarness('select');
    const { engine } = h;
    add(engine, rect(10), rect(100, { fill: '#fef08a', driftpadFillToken: 'amber', driftpadFillStrength: 0.3 }));
    engine.select(engine.canvas.getObjects());
    expect(elementBackground(engine)).toEqual({ role: 'fill', color: 'mixed' });
    const depth = engine.undoDepth;
    setElementBackground(engine, '#fef08a');
    expect(engine.undoDepth).toBe(depth + 1);
    expect(engine.style.fill).toBe('#fef08a');
    engine.canvas.discardActiveObject();
    for (const record of h.records()) {
      expect(record.fill).toBe('#fef08a');
      expect(record).not.toHaveProperty('driftpadFillToken');
      expect(record).not.toHaveProperty('driftpadFillStrength');
    }
  });

  it('with nothing selected the text tool edits the highlight and the shape tools the fill', () => {
    h = mountHarness('text');
    setElementBackground(h.engine, 'rgb(187, 247, 208)');
    expect(elementBackground(h.engine)).toEqual({ role: 'textBg', color: '#bbf7d0' });
    h.engine.setTool('pen');
    expect(elementBackground(h.engine)).toBeNull();
    h.engine.setTool('ellipse');
    setElementBackground(h.engine, 'transparent');
    expect(elementBackground(h.engine)).toEqual({ role: 'fill', color: '' });
  });

  it('widens outlines about their centre and strokes, leaving raster strokes alone', () => {
    h = mountHarness('select');
    const { engine } = h;
    add(engine, rect(10), path());
    engine.select(engine.canvas.getObjects());
    setWidth(engine, 120);
    expect(engine.style.width).toBe(80);
    engine.canvas.discardActiveObject();
    const [r, p] = h.records();
    expect(r).toMatchObject({ strokeWidth: 80, driftpadBaseWidth: 80 });
    // The stroked box grew by 75 units around the same centre (32.5).
    expect(r.left).toBeCloseTo(32.5 - 60, 6);
    expect(p).toMatchObject({ strokeWidth: 80, driftpadBaseWidth: 80 });
  });

  it('applies text style to every selected text in one step', () => {
    h = mountHarness('select');
    const { engine } = h;
    add(engine, createText(engine, { x: 100, y: 100 }), createText(engine, { x: 100, y: 300 }), rect(400));
    engine.select(engine.canvas.getObjects());
    const depth = engine.undoDepth;
    setTextStyle(engine, { fontWeight: '700', fontSize: 40, underline: true, textBackgroundColor: '#FECDD3' });
    expect(engine.undoDepth).toBe(depth + 1);
    engine.canvas.discardActiveObject();
    const [a, b, r] = h.records();
    for (const t of [a, b]) expect(t).toMatchObject({ fontWeight: '700', fontSize: 40, underline: true, textBackgroundColor: '#fecdd3' });
    expect(r).not.toHaveProperty('fontSize');
    expect(engine.style).toMatchObject({ fontWeight: '700', fontSize: 40 });
  });
});
