import { afterEach, describe, expect, it } from 'vitest';
import { page } from 'vitest/browser';
import '../editor.css';
import { bakeChromeShadows, parseBoxShadows } from './chrome-shadows';

const cleanups: (() => void)[] = [];
afterEach(() => { while (cleanups.length) cleanups.pop()!(); });

/** A light-themed chrome bar over striped content, inside a frame roomy enough for its shadow. */
function bar(theme: 'light' | 'dark', width: number): { frame: HTMLElement; element: HTMLElement } {
  const frame = document.createElement('div');
  frame.id = 'app';
  frame.dataset.chrome = theme;
  frame.style.cssText = 'position:fixed;left:0;top:0;width:420px;height:200px;padding:60px;'
    + 'background:repeating-linear-gradient(90deg,#fbfbfc 0 14px,#2f6f62 14px 17px)';
  const element = document.createElement('div');
  element.className = 'chrome';
  element.style.cssText = `width:${width}px;height:44px;border-radius:16px`;
  frame.append(element);
  document.body.append(frame);
  cleanups.push(() => frame.remove());
  return { frame, element };
}

async function shot(frame: HTMLElement): Promise<ImageData> {
  const base64 = await page.screenshot({ element: frame, base64: true, save: false });
  const image = new Image();
  image.src = `data:image/png;base64,${base64}`;
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = image.width;
  canvas.height = image.height;
  const ctx = canvas.getContext('2d')!;
  ctx.drawImage(image, 0, 0);
  return ctx.getImageData(0, 0, canvas.width, canvas.height);
}

/** Signed distance from (x, y) to the outline of a rounded box. */
function outlineDistance(x: number, y: number, box: DOMRect, r: number): number {
  const qx = Math.abs(x - (box.left + box.width / 2)) - (box.width / 2 - r);
  const qy = Math.abs(y - (box.top + box.height / 2)) - (box.height / 2 - r);
  return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - r;
}

const frames = () => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));

describe('baked chrome shadows', () => {
  it('reads computed shadow lists', () => {
    expect(parseBoxShadows('rgba(28, 32, 30, 0.12) 0px 10px 30px 0px, rgba(28, 32, 30, 0.1) 0px 1px 3px 0px')).toEqual([
      { color: 'rgba(28, 32, 30, 0.12)', x: 0, y: 10, blur: 30, spread: 0 },
      { color: 'rgba(28, 32, 30, 0.1)', x: 0, y: 1, blur: 3, spread: 0 },
    ]);
    expect(parseBoxShadows('none')).toBeNull();
    expect(parseBoxShadows('rgba(0, 0, 0, 0.2) 0px 0px 0px 1px inset')).toBeNull();
  });

  it.each([['light', 260], ['dark', 120]] as const)('look like the live %s shadow (%i px wide) and follow size and theme', async (theme, width) => {
    const { frame, element } = bar(theme, width);
    await frames();
    const liveShot = await shot(frame);
    const live = liveShot.data;
    cleanups.push(bakeChromeShadows(frame));
    await frames();
    expect(element.classList.contains('shadow-baked')).toBe(true);
    expect(getComputedStyle(element).boxShadow).toBe('none');
    const baked = (await shot(frame)).data;
    // The shadow matches everywhere; only the box's anti-aliased outline may land a step apart.
    const box = element.getBoundingClientRect();
    const origin = frame.getBoundingClientRect();
    const apart: [number, number][] = [];
    const columns = liveShot.width;
    const scale = columns / origin.width;
    for (let i = 0; i < live.length; i += 4) {
      if (Math.max(Math.abs(live[i] - baked[i]), Math.abs(live[i + 1] - baked[i + 1]), Math.abs(live[i + 2] - baked[i + 2])) <= 8) continue;
      // The test frame may be shown scaled.
      const x = ((i / 4) % columns + 0.5) / scale + origin.left; const y = (Math.floor(i / 4 / columns) + 0.5) / scale + origin.top;
      if (Math.abs(outlineDistance(x, y, box, 16)) > 1.5 / scale) apart.push([x, y]);
    }
    expect(apart).toEqual([]);

    // A new size and the other theme are baked again.
    const before = element.style.getPropertyValue('--baked-shadow');
    element.style.width = `${width + 40}px`;
    await frames();
    const resized = element.style.getPropertyValue('--baked-shadow');
    expect(resized).not.toBe(before);
    frame.dataset.chrome = theme === 'light' ? 'dark' : 'light';
    await frames();
    expect(element.style.getPropertyValue('--baked-shadow')).not.toBe(resized);
    // Chrome added later is baked too.
    const later = document.createElement('div');
    later.className = 'chrome';
    later.style.cssText = 'width:80px;height:30px;border-radius:12px';
    frame.append(later);
    await frames();
    expect(later.classList.contains('shadow-baked')).toBe(true);
  });
});
