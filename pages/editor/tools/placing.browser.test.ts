import { afterEach, describe, expect, it } from 'vitest';
import { Group, type FabricImage } from 'fabric';
import { mountHarness, until, type Harness } from '../../test-support/engine-harness';
import {
  IMAGE_TOO_LARGE, UNSUPPORTED_IMAGE, bindMagnetPresetButton, pasteImage, setMagnetFollowZoom, setMagnetPreset,
} from './index';

let h: Harness;
afterEach(() => {
  h?.dispose();
  localStorage.clear();
});

type Rec = Record<string, unknown> & { objects?: Rec[] };

describe('magnets', () => {
  it('a click with the magnet tool places the preset drawn as rim, gradient face and highlight', () => {
    h = mountHarness('magnet');
    setMagnetPreset(h.engine, 'heart');
    h.down(200, 150);
    h.up(200, 150);
    expect(h.engine.tool).toBe('magnet');
    const [record] = h.records() as Rec[];
    expect(record).toMatchObject({
      type: 'Group', originX: 'center', originY: 'center', left: 200, top: 150, scaleX: 1, scaleY: 1,
      driftpadKind: 'magnet', driftpadMagnet: 'heart',
    });
    const [rim, face, highlight] = record.objects!;
    expect(rim).toMatchObject({ type: 'Path', fill: '#9a3412', shadow: { color: 'rgba(15, 23, 42, 0.24)', blur: 8, offsetX: 0, offsetY: 3.5 } });
    expect((rim.top as number) - (face.top as number)).toBeCloseTo(3, 6);
    expect(face).toMatchObject({
      stroke: 'rgba(255, 255, 255, 0.44)', strokeWidth: 1.25, strokeLineJoin: 'round',
      fill: {
        type: 'linear', gradientUnits: 'percentage', coords: { x1: 0.14, y1: 0, x2: 0.86, y2: 1 },
        colorStops: [{ offset: 0, color: '#fdba74' }, { offset: 0.46, color: '#f97316' }, { offset: 1, color: '#ea580c' }],
      },
    });
    expect(highlight).toMatchObject({ fill: 'rgba(255, 255, 255, 0.34)' });
    const magnet = h.engine.canvas.getObjects()[0];
    expect(magnet).toMatchObject({ hasControls: false, lockScalingX: true, lockRotation: true });
  });

  it('keeps its on-screen size when not following the zoom, also after undo', async () => {
    h = mountHarness('magnet');
    setMagnetFollowZoom(h.engine, false);
    expect(localStorage.getItem('studio-magnet-follow-zoom')).toBe('false');
    h.down(100, 100);
    h.up(100, 100);
    h.engine.setView({ zoom: 2, x: 0, y: 0 });
    const magnet = h.engine.canvas.getObjects()[0];
    expect(magnet.scaleX).toBeCloseTo(0.5, 9);
    expect(magnet.getCenterPoint().x).toBeCloseTo(100, 6);
    h.down(300, 300);
    h.up(300, 300);
    expect(h.engine.canvas.getObjects()[1].scaleX).toBeCloseTo(0.5, 9);
    h.engine.setView({ zoom: 4, x: 0, y: 0 });
    await h.engine.undo();
    const restored = h.engine.canvas.getObjects();
    expect(restored).toHaveLength(1);
    expect(restored[0]).toMatchObject({ scaleX: 0.25, hasControls: false });
    setMagnetFollowZoom(h.engine, true);
    expect(h.engine.canvas.getObjects()[0].scaleX).toBe(1);
  });

  it('a preset button picks on click and places on a drag of 6 px or more over the paper', () => {
    h = mountHarness('pen');
    const button = document.createElement('button');
    button.style.cssText = 'position:fixed;left:820px;top:10px;width:40px;height:40px';
    document.body.append(button);
    let picked = 0;
    const unbind = bindMagnetPresetButton(button, h.engine, 'star', { onPicked: () => { picked += 1; } });
    const at = (type: string, target: EventTarget, x: number, y: number) => target.dispatchEvent(new PointerEvent(type, {
      pointerId: 3, button: 0, clientX: x, clientY: y, bubbles: true,
    }));
    // 5 px: a click on the preset, nothing placed.
    at('pointerdown', button, 830, 20);
    at('pointermove', window, 825, 20);
    at('pointerup', window, 825, 20);
    button.click();
    expect(picked).toBe(1);
    expect(h.engine.tool).toBe('magnet');
    expect(h.engine.canvas.getObjects()).toHaveLength(0);
    // A real drag onto the paper places it there, selected, with the select tool.
    at('pointerdown', button, 830, 20);
    at('pointermove', window, 600, 200);
    expect(document.querySelector('.magnet-drag-preview')).not.toBeNull();
    at('pointerup', window, 400, 300);
    expect(document.querySelector('.magnet-drag-preview')).toBeNull();
    expect(h.records()).toHaveLength(1);
    expect(h.records()[0]).toMatchObject({ driftpadMagnet: 'star', left: 400, top: 300 });
    expect(h.engine.tool).toBe('select');
    expect(h.engine.selectedObjects()).toHaveLength(1);
    // Escape cancels a drag.
    at('pointerdown', button, 830, 20);
    at('pointermove', window, 500, 200);
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    at('pointerup', window, 500, 200);
    expect(h.records()).toHaveLength(1);
    unbind();
    button.remove();
  });
});

function pngOf(width: number, height: number): Promise<Blob> {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d')!;
  // A photo-like gradient with grain: large as PNG, small as lossy WebP.
  const pixels = ctx.createImageData(width, height);
  let seed = 12345;
  for (let i = 0; i < pixels.data.length; i += 4) {
    seed = (seed * 1103515245 + 12345) & 0x7fffffff;
    const x = (i / 4) % width;
    const grain = seed % 24;
    pixels.data[i] = (x * 255) / width + grain;
    pixels.data[i + 1] = 120 + grain;
    pixels.data[i + 2] = 200 - grain;
    pixels.data[i + 3] = 255;
  }
  ctx.putImageData(pixels, 0, 0);
  return new Promise((resolve) => canvas.toBlob((b) => resolve(b!), 'image/png'));
}

describe('images', () => {
  it('a pasted image is re-encoded, centred on the point and scaled to 420 units on its longer side', async () => {
    h = mountHarness('pen');
    h.engine.setView({ zoom: 2, x: 100, y: 0 });
    const image = await pasteImage(h.engine, await pngOf(840, 200), { x: 500, y: 400 });
    expect(h.engine.canvas.getObjects()).toEqual([image]);
    expect(h.engine.selectedObjects()).toEqual([image]);
    const record = h.records()[0];
    expect(record).toMatchObject({
      type: 'Image', originX: 'center', originY: 'center', left: 200, top: 200, width: 840, height: 200,
      scaleX: 0.5, scaleY: 0.5, driftpadKind: 'image',
    });
    expect((image as FabricImage).getSrc()).toMatch(/^data:image\/webp;base64,/);
    expect(h.engine.undoDepth).toBe(1);
  });

  it('keeps the source bytes when the WebP is not smaller', async () => {
    h = mountHarness('pen');
    const tiny = await pngOf(1, 1);
    const image = await pasteImage(h.engine, tiny);
    const src = (image as FabricImage).getSrc();
    expect(src.startsWith('data:image/png;base64,')).toBe(true);
    expect(atob(src.split(',')[1]).length).toBe(tiny.size);
    expect(image.getCenterPoint()).toMatchObject({ x: 400, y: 300 });
  });

  it('refuses oversized and unsupported sources', async () => {
    h = mountHarness('pen');
    await expect(pasteImage(h.engine, await pngOf(20_000, 100))).rejects.toThrow(IMAGE_TOO_LARGE);
    const svg = new Blob(['<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>'], { type: 'image/svg+xml' });
    await expect(pasteImage(h.engine, svg)).rejects.toThrow(UNSUPPORTED_IMAGE);
    expect(h.engine.canvas.getObjects()).toHaveLength(0);
    expect(h.engine.undoDepth).toBe(0);
  });

  it('a paste event with an image file adds it', async () => {
    h = mountHarness('pen');
    const data = new DataTransfer();
    data.items.add(new File([await pngOf(100, 50)], 'shot.png', { type: 'image/png' }));
    window.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    await until(() => h.engine.canvas.getObjects().length === 1);
    expect(h.engine.canvas.getObjects()[0]).not.toBeInstanceOf(Group);
    expect(h.records()[0]).toMatchObject({ type: 'Image', scaleX: 1, driftpadKind: 'image' });
  });
});
