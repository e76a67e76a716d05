import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Group, Rect, Textbox } from 'fabric';
import { mountHarness, type Harness } from '../../test-support/engine-harness';
import { createText } from '../tools/text-tool';
import { mountInspector, styleSummary, type Inspector } from './index';

let h: Harness;
let inspector: Inspector;
let host: HTMLDivElement;

beforeEach(() => {
  localStorage.clear();
  h = mountHarness('pen');
  host = document.createElement('div');
  host.style.cssText = 'position:fixed;right:0;top:0;width:260px';
  document.body.append(host);
  inspector = mountInspector(host, h.engine);
});
afterEach(() => {
  inspector.dispose();
  host.remove();
  h.dispose();
});

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => host.querySelector<T>(selector)!;
const shown = () => ['fill', 'color', 'brush', 'width', 'node-text', 'text'].filter((g) => !$(`.qi-${g}`).hidden);
const heading = () => $('.qi-heading-label').textContent;
const tick = () => new Promise((r) => setTimeout(r, 0));

function add(...objects: Parameters<Harness['engine']['canvas']['add']>): void {
  h.engine.canvas.add(...objects);
  h.engine.commit();
}

describe('contents by situation', () => {
  it('follows the tool with nothing selected', async () => {
    expect(heading()).toBe('Pen');
    expect(shown()).toEqual(['color', 'brush', 'width']);
    h.engine.setTool('rectangle');
    await tick();
    expect(heading()).toBe('Rectangle');
    expect(shown()).toEqual(['fill', 'color', 'width']);
    expect($('.qi-color .qi-title').textContent).toBe('Outline');
    expect($('[data-token="none"]').hidden).toBe(false);
    h.engine.setTool('text');
    await tick();
    expect(shown()).toEqual(['fill', 'color', 'text']);
    expect($('.qi-fill .qi-title').textContent).toBe('Highlight');
    h.engine.setTool('magnet');
    await tick();
    expect(heading()).toBe('Magnet · Circle');
    expect(shown()).toEqual([]);
    h.engine.setTool('arrow');
    await tick();
    expect(heading()).toBe('Arrow');
    expect(shown()).toContain('node-text');
  });

  it('follows the selection: strokes with their brush, texts, nodes, several objects', async () => {
    h.engine.setTool('select');
    const text = createText(h.engine, { x: 100, y: 100 });
    text.set('fontWeight', 'bold');
    const rect = new Rect({ left: 300, top: 300, width: 40, height: 40, stroke: '#000000', strokeWidth: 3, driftpadKind: 'shape' });
    const node = new Group([new Rect({ width: 80, height: 40, stroke: '#252c2a', fill: '#ffffff' }), new Textbox('Step', { fill: '#252c2a' })],
      { left: 500, top: 100 });
    node.set({ driftpadKind: 'shape', driftpadNode: 'rectangle' });
    const image = new Rect({ left: 0, top: 0, width: 5, height: 5, strokeWidth: 0, driftpadKind: 'stroke', driftpadBrushKind: 'marker' });
    add(text, rect, node, image);
    h.engine.select([image]);
    await tick();
    expect(heading()).toBe('Stroke · Marker');
    h.engine.select([text]);
    await tick();
    expect(heading()).toBe('Text');
    expect(shown()).toEqual(['fill', 'color', 'text']);
    expect($('[data-weight="700"]').getAttribute('aria-pressed')).toBe('true');
    h.engine.select([node]);
    await tick();
    expect(heading()).toBe('Flowchart node');
    expect(shown()).toEqual(['fill', 'color', 'width', 'node-text']);
    h.engine.select([text, rect]);
    await tick();
    expect(heading()).toBe('2 objects');
  });
});

describe('controls', () => {
  it('a smart swatch makes the colour smart; a custom colour makes it fixed', async () => {
    $('[data-token="coral"]').click();
    await tick();
    expect(h.engine.style).toMatchObject({ color: '#b85d5b', colorToken: 'coral' });
    expect($('.qi-mode').textContent).toBe('Smart colour');
    expect($('.qi-color [data-token="coral"]').getAttribute('aria-pressed')).toBe('true');
    expect($('.qi-color [data-token="coral"]').title).toBe('Coral #B85D5B');
    const custom = $<HTMLInputElement>('.qi-color input[type="color"]');
    custom.value = '#123456';
    custom.dispatchEvent(new Event('input'));
    await tick();
    expect(h.engine.style).toMatchObject({ color: '#123456', colorToken: null });
    expect($('.qi-mode').textContent).toBe('Fixed colour');
    expect($('.qi-color .qi-readout').textContent).toBe('#123456'.toUpperCase());
  });

  it('clamps the width field and scrubs it from its label', async () => {
    const field = $<HTMLInputElement>('.qi-width .qi-number');
    for (const [typed, width] of [['0', 1], ['120', 80], ['', 1], ['12', 12]] as const) {
      field.value = typed;
      field.dispatchEvent(new Event('change'));
      expect(h.engine.style.width).toBe(width);
      expect(field.value).toBe(String(width));
    }
    const label = $('.qi-width .qi-title');
    label.dispatchEvent(new PointerEvent('pointerdown', { button: 0, clientX: 100, bubbles: true }));
    window.dispatchEvent(new PointerEvent('pointermove', { clientX: 120 }));
    expect(h.engine.style.width).toBe(19);
    window.dispatchEvent(new PointerEvent('pointermove', { clientX: 110, shiftKey: true }));
    expect(h.engine.style.width).toBe(32);
    window.dispatchEvent(new PointerEvent('pointerup', {}));
    window.dispatchEvent(new PointerEvent('pointermove', { clientX: 300 }));
    expect(h.engine.style.width).toBe(32);
    $('[data-width="3"]').click();
    await tick();
    expect(h.engine.style.width).toBe(3);
    expect($('[data-width="3"]').getAttribute('aria-pressed')).toBe('true');
    expect(styleSummary(h.engine)).toMatchObject({ text: 'Pen · 3 px', fill: null });
  });

  it('brush buttons choose and remember the brush', async () => {
    $('[data-brush="fountain"]').click();
    await tick();
    expect(h.engine.style.brushKind).toBe('fountain');
    expect(localStorage.getItem('studio-brush-kind')).toBe('fountain');
    expect(heading()).toBe('Pen · Fountain pen');
  });

  it('text controls apply to the selected text in one undo step each', async () => {
    h.engine.setTool('select');
    add(createText(h.engine, { x: 200, y: 200 }));
    h.engine.select(h.engine.canvas.getObjects());
    await tick();
    const depth = h.engine.undoDepth;
    $('[data-weight="500"]').click();
    $('[data-toggle="italic"]').click();
    $('[data-align="center"]').click();
    const size = $<HTMLInputElement>('.qi-text .qi-number');
    size.value = '500';
    size.dispatchEvent(new Event('change'));
    expect(h.engine.undoDepth).toBe(depth + 4);
    expect(h.records()[0]).toMatchObject({ fontWeight: '500', fontStyle: 'italic', textAlign: 'center', fontSize: 200 });
    $('.qi-fill [data-fill="#fef08a"]').click();
    expect(h.records()[0]).toMatchObject({ textBackgroundColor: '#fef08a' });
  });
});
