// Where the main thread goes around a finished stroke: the engine's and the
// page's steps are wrapped on the running engine instance (the bench bundle
// has its own copies of the modules, so only instance members reach the
// editor's code), and every display frame is stamped, so a long frame after
// pen up can be laid against the steps that ran in it.
import type { CanvasEngine } from '../../pages/editor/engine/canvas-engine';

export interface Span { step: string; start: number; end: number }

export class MainThreadSpans {
  readonly spans: Span[] = [];
  /** Properties set on objects on the canvas (what sends records to be read again), by key. */
  readonly sets = new Map<string, number>();
  private readonly undo: (() => void)[] = [];

  constructor(engine: CanvasEngine) {
    const internals = engine as unknown as { states: object; history: object };
    this.wrap(engine, 'commitEdit', 'commit');
    this.wrap(engine.hooks, 'reanchorConnectors', 'commit: connectors');
    this.wrap(engine.hooks, 'rebuildConnectorLabels', 'commit: labels');
    this.wrap(engine.canvas, 'renderAll', 'render');
    this.wrap(internals.states, 'capture', 'reading the objects (undo, save)');
    this.wrap(internals.states, 'warm', 'records brought up to date (idle)');
    this.wrap(engine, 'documentSnapshot', 'document written');
    this.wrap(engine, 'documentText', 'document text (autosave)');
    this.wrap(HTMLCanvasElement.prototype, 'toDataURL', 'PNG encoded on the page');
    this.countSets(engine);
  }

  /** Wraps the object library's setter of the page's own copy (found through a live object). */
  private countSets(engine: CanvasEngine): void {
    let proto: Record<string, unknown> | null = Object.getPrototypeOf(engine.canvas.getObjects()[0] ?? {});
    while (proto && !Object.prototype.hasOwnProperty.call(proto, '_set')) proto = Object.getPrototypeOf(proto);
    if (!proto) return;
    const owner = proto;
    const original = owner._set as (this: { canvas?: unknown; group?: { canvas?: unknown } }, key: string, value: unknown) => unknown;
    const sets = this.sets;
    owner._set = function (this: { canvas?: unknown; group?: { canvas?: unknown } }, key: string, value: unknown) {
      if ((this.canvas || this.group?.canvas) && key !== 'canvas' && !(key === 'dirty' && !value)) sets.set(key, (sets.get(key) ?? 0) + 1);
      return original.call(this, key, value);
    };
    this.undo.push(() => { owner._set = original; });
  }

  /** Milliseconds each step spent between `from` and `to`, nested steps counted in their own line too. */
  between(from: number, to: number): Record<string, number> {
    const sums: Record<string, number> = {};
    for (const { step, start, end } of this.spans) {
      if (end < from || start > to) continue;
      sums[step] = (sums[step] ?? 0) + (Math.min(end, to) - Math.max(start, from));
    }
    return sums;
  }

  dispose(): void {
    for (const put of this.undo.splice(0)) put();
  }

  private wrap(owner: object, key: string, step: string): void {
    const target = owner as Record<string, unknown>;
    const own = Object.prototype.hasOwnProperty.call(target, key);
    const original = target[key];
    if (typeof original !== 'function') return;
    const spans = this.spans;
    target[key] = function (this: unknown, ...args: unknown[]) {
      const start = performance.now();
      try {
        return (original as (...a: unknown[]) => unknown).apply(this, args);
      } finally {
        spans.push({ step, start, end: performance.now() });
      }
    };
    this.undo.push(() => {
      if (own) target[key] = original;
      else delete target[key];
    });
  }
}
