import { expect, it } from 'vitest';
import { userEvent } from 'vitest/browser';
import type { CanvasEngine } from './engine/canvas-engine';

// The editor page's mount: the engine on a full-window canvas with the
// default paper, driven by real wheel and keyboard input.
it('mounts the default paper and follows wheel, Ctrl+wheel and Space-drag', async () => {
  document.body.innerHTML = '<div id="app" style="position:fixed;inset:0"></div>';
  await import('./main');
  await expect.poll(() => document.documentElement.dataset.booted).toBe('true');
  const engine = (window as unknown as { __quillmarkEngine: CanvasEngine }).__quillmarkEngine;
  // Without a host the page starts on the start tab, which covers the canvas.
  await userEvent.keyboard('{Control>}n{/Control}');
  await expect.poll(() => document.querySelector<HTMLElement>('.start-screen')!.hidden).toBe(true);
  const paper = document.querySelector<HTMLElement>('.paper')!;
  expect(paper.dataset.paper).toBe('paper');
  expect(engine.canvas.width).toBe(Math.round(paper.getBoundingClientRect().width));

  const surface = engine.canvas.upperCanvasEl;
  await userEvent.wheel(surface, { delta: { y: 120 } });
  expect(engine.view.y).toBe(-120);

  await userEvent.keyboard('{Control>}');
  await userEvent.wheel(surface, { delta: { y: -100 } });
  await userEvent.keyboard('{/Control}');
  expect(engine.view.zoom).toBeCloseTo(0.999 ** -100, 6);

  await userEvent.keyboard('{ >}');
  expect(surface.style.cursor).toBe('grab');
  const before = engine.view;
  const wrapper = engine.canvas.wrapperEl;
  const pointer = (type: string, x: number, y: number) =>
    wrapper.dispatchEvent(new PointerEvent(type, { pointerId: 3, button: 0, clientX: x, clientY: y, bubbles: true, pointerType: 'mouse' }));
  pointer('pointerdown', 200, 200);
  pointer('pointermove', 260, 230);
  pointer('pointerup', 260, 230);
  await userEvent.keyboard('{/ }');
  expect(engine.view.x - before.x).toBe(60);
  expect(engine.view.y - before.y).toBe(30);
  expect(surface.style.cursor).not.toBe('grab');
});
