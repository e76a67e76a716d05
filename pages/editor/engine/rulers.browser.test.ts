import { afterEach, expect, it } from 'vitest';
import { RulerStrips } from './rulers';
import type { View } from './view-math';

let container: HTMLDivElement | undefined;
afterEach(() => container?.remove());

function alphaAt(canvas: HTMLCanvasElement, x: number, y: number): number {
  const ratio = canvas.width / canvas.clientWidth || 1;
  return canvas.getContext('2d')!.getImageData(Math.floor(x * ratio), Math.floor(y * ratio), 1, 1).data[3];
}

it('draws ticks where the view puts scene multiples and redraws on every view announcement', () => {
  container = document.createElement('div');
  container.style.cssText = 'position:fixed;left:0;top:0;width:600px;height:400px';
  container.innerHTML = '<style>.ruler{position:absolute}.ruler-x{left:20px;top:0;width:580px;height:20px}.ruler-y{left:0;top:20px;width:20px;height:380px}</style>';
  document.body.append(container);
  let view: View = { zoom: 1, x: 0, y: 0 };
  const strips = new RulerStrips(container, () => view);
  strips.setVisible(true);
  const [horizontal, vertical] = container.querySelectorAll<HTMLCanvasElement>('canvas');
  // Strip pixel p shows scene value p − 20 + … : value 100 sits at 80, a major (6 px) tick.
  expect(alphaAt(horizontal, 80, 16)).toBeGreaterThan(0);
  expect(alphaAt(horizontal, 100, 18)).toBeGreaterThan(0); // minor tick at 120
  expect(alphaAt(horizontal, 100, 15)).toBe(0); // minor ticks are 3 px long
  expect(alphaAt(horizontal, 90, 19)).toBe(0);
  expect(alphaAt(vertical, 16, 80)).toBeGreaterThan(0);
  expect(container.querySelector('.ruler-origin')?.textContent).toBe('⌖');

  view = { zoom: 0.5, x: 30, y: 0 };
  window.dispatchEvent(new CustomEvent('driftpad:view'));
  // Zoom 0.5: majors every 200 units = 100 px; value 0 at 30 − 20 = 10, value 200 at 110.
  expect(alphaAt(horizontal, 110, 16)).toBeGreaterThan(0);
  expect(alphaAt(horizontal, 80, 16)).toBe(0);
  strips.setVisible(false);
  expect(container.querySelector('canvas')).toBeNull();
  strips.dispose();
});
