import { afterEach, describe, expect, it, vi } from 'vitest';
import { LASER_COLOR_KEY, PresenterOverlay, addTrailPoint } from './presenter-overlay';
import type { TrailPoint } from '../../shared/present/scene-types';

const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

let paper: HTMLDivElement | null = null;
function mount() {
  paper = document.createElement('div');
  paper.style.cssText = 'position:fixed;left:0;top:0;width:600px;height:400px';
  document.body.append(paper);
  const drawn = vi.fn();
  const register = vi.fn();
  const overlay = new PresenterOverlay(paper, drawn, register);
  const move = (x: number, y: number) => overlay.canvas.dispatchEvent(new PointerEvent('pointermove', { clientX: x, clientY: y, bubbles: true }));
  return { overlay, drawn, register, move };
}
afterEach(() => {
  paper?.remove();
  paper = null;
  localStorage.removeItem(LASER_COLOR_KEY);
});

describe('PresenterOverlay', () => {
  it('toggling the laser twice switches it off, clears its state and tells the owner', async () => {
    const { overlay, drawn, register, move } = mount();
    overlay.toggle('laser');
    expect(overlay.canvas.hidden).toBe(false);
    expect(register).toHaveBeenLastCalledWith(overlay.canvas);
    move(100, 100);
    await wait(50);
    expect(overlay.renderedState).toMatchObject({ mode: 'laser', color: 'sky', pointer: { x: 100, y: 100 } });
    drawn.mockClear();
    overlay.toggle('laser');
    expect(overlay.mode).toBe('off');
    expect(overlay.renderedState).toBeNull();
    expect(overlay.canvas.hidden).toBe(true);
    expect(register).toHaveBeenLastCalledWith(null);
    expect(drawn).toHaveBeenCalledTimes(1);
    overlay.dispose();
  });

  it('the wheel sizes the spotlight within 60…280 and leaves the laser alone', async () => {
    const { overlay } = mount();
    overlay.setMode('laser');
    overlay.canvas.dispatchEvent(new WheelEvent('wheel', { deltaY: -100, cancelable: true }));
    expect(overlay.spotlightRadius).toBe(120);
    overlay.setMode('spotlight');
    const wheel = new WheelEvent('wheel', { deltaY: -100, cancelable: true });
    overlay.canvas.dispatchEvent(wheel);
    expect(wheel.defaultPrevented).toBe(true);
    expect(overlay.spotlightRadius).toBe(135);
    overlay.canvas.dispatchEvent(new WheelEvent('wheel', { deltaY: -10_000, cancelable: true }));
    expect(overlay.spotlightRadius).toBe(280);
    overlay.canvas.dispatchEvent(new WheelEvent('wheel', { deltaY: 10_000, cancelable: true }));
    expect(overlay.spotlightRadius).toBe(60);
    overlay.dispose();
  });

  it('with a still pointer, sky stops drawing once the trail has faded; rainbow keeps cycling', async () => {
    const { overlay, drawn, move } = mount();
    overlay.setMode('laser');
    move(100, 100);
    move(140, 120);
    await wait(700);
    drawn.mockClear();
    await wait(200);
    expect(drawn).not.toHaveBeenCalled();
    overlay.setLaserColor('rainbow');
    await wait(200);
    expect(drawn.mock.calls.length).toBeGreaterThan(3);
    expect(localStorage.getItem(LASER_COLOR_KEY)).toBe('rainbow');
    overlay.dispose();
  });

  it.each([
    ['a colour from the table', 'violet', 'violet'],
    ['an id not in the table', 'ultraviolet', 'sky'],
  ])('at start-up restores %s', (_name, stored, expected) => {
    localStorage.setItem(LASER_COLOR_KEY, stored);
    const { overlay } = mount();
    expect(overlay.laserColor).toBe(expected);
    overlay.dispose();
  });
});

describe('addTrailPoint', () => {
  it.each([
    ['appends a point far from the last two', [[0, 0], [10, 0]], [20, 0], [[0, 0], [10, 0], [20, 0]]],
    ['drops a repeat of the last point', [[0, 0], [10, 0]], [10, 0], [[0, 0], [10, 0]]],
    ['replaces the last point while the last two are under 5 px apart', [[0, 0], [3, 0]], [6, 0], [[0, 0], [6, 0]]],
  ])('%s', (_name, trail, point, expected) => {
    const points: TrailPoint[] = (trail as number[][]).map(([x, y]) => ({ x, y, t: 0 }));
    addTrailPoint(points, { x: (point as number[])[0], y: (point as number[])[1], t: 1 });
    expect(points.map((p) => [p.x, p.y])).toEqual(expected);
  });
});
