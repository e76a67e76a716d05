import { CanvasEngine } from '../editor/engine/canvas-engine';
import { installTools } from '../editor/tools';

/** A real engine on an 800 × 600 canvas with every tool installed, driven like a user. */
export interface Harness {
  engine: CanvasEngine;
  paper: HTMLDivElement;
  down(x: number, y: number, init?: PointerEventInit): void;
  move(x: number, y: number, init?: PointerEventInit): void;
  up(x: number, y: number, init?: PointerEventInit): void;
  drag(points: [number, number][], init?: PointerEventInit): void;
  key(key: string, init?: KeyboardEventInit & { up?: boolean }): void;
  records(): Record<string, unknown>[];
  dispose(): void;
}

export function mountHarness(tool = 'pen'): Harness {
  const paper = document.createElement('div');
  paper.style.cssText = 'position:fixed;left:0;top:0;width:800px;height:600px';
  const canvasEl = document.createElement('canvas');
  paper.append(canvasEl);
  document.body.append(paper);
  const engine = new CanvasEngine({ canvasElement: canvasEl, paperElement: paper, tool });
  const uninstall = installTools(engine);
  const upper = engine.canvas.upperCanvasEl;
  const fire = (target: EventTarget, type: string, x: number, y: number, init: PointerEventInit = {}) => {
    target.dispatchEvent(new PointerEvent(type, {
      pointerId: 1, pointerType: 'mouse', isPrimary: true, button: type === 'pointermove' ? -1 : 0,
      buttons: type === 'pointerup' ? 0 : 1, clientX: x, clientY: y, bubbles: true, cancelable: true, composed: true, ...init,
    }));
  };
  const harness: Harness = {
    engine,
    paper,
    down: (x, y, init) => fire(upper, 'pointerdown', x, y, init),
    move: (x, y, init) => fire(upper, 'pointermove', x, y, init),
    up: (x, y, init) => fire(upper, 'pointerup', x, y, init),
    drag(points, init) {
      const [first, ...rest] = points;
      harness.down(first[0], first[1], init);
      for (const [x, y] of rest) harness.move(x, y, init);
      const last = points[points.length - 1];
      harness.up(last[0], last[1], init);
    },
    key(key, init = {}) {
      const { up, ...rest } = init;
      window.dispatchEvent(new KeyboardEvent(up ? 'keyup' : 'keydown', { key, bubbles: true, ...rest }));
    },
    records: () => engine.serializeCanvas().objects,
    dispose() {
      uninstall();
      engine.dispose();
      paper.remove();
    },
  };
  return harness;
}

/** Resolves once pending promises and one display frame have run. */
export const settle = (): Promise<void> => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

export async function until(check: () => boolean, timeout = 3000): Promise<void> {
  const end = performance.now() + timeout;
  while (!check()) {
    if (performance.now() > end) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 10));
  }
}
