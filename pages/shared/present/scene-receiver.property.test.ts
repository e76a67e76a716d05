import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
import { SceneReceiver, type SceneReceiverTarget } from './scene-receiver';
import type { SceneUpdate, SceneView } from './scene-types';

// Any run of messages — baselines and deltas in any order, with gaps and repeats, junk
// between them, and applies that fail — keeps the receiver's promises: it never throws,
// what reaches the page after a baseline is that baseline's consecutive successors, and
// it never asks for a resync twice without a baseline in between.

type Sent = { kind: 'baseline' | 'delta'; revision: number; changesScene: boolean } | { kind: 'junk'; value: unknown };

const sent: fc.Arbitrary<Sent> = fc.oneof(
  { weight: 2, arbitrary: fc.record({ kind: fc.constant('baseline' as const), revision: fc.integer({ min: 1, max: 30 }), changesScene: fc.constant(true) }) },
  { weight: 6, arbitrary: fc.record({ kind: fc.constant('delta' as const), revision: fc.integer({ min: 1, max: 30 }), changesScene: fc.boolean() }) },
  { weight: 1, arbitrary: fc.record({ kind: fc.constant('junk' as const), value: fc.anything() }) },
);

/** Every accepted message shows its view; the view carries the revision and whether it was a baseline. */
function message(s: Exclude<Sent, { kind: 'junk' }>): SceneUpdate {
  const view: SceneView = { zoom: 1, x: s.revision, y: s.kind === 'baseline' ? 1 : 0, width: 800, height: 600, background: 'paper', appearance: 'light' };
  if (s.kind === 'baseline') return { revision: s.revision, reset: true, view, order: [], objects: {}, extras: {}, stroke: null, pointer: null };
  return { revision: s.revision, reset: false, view, ...(s.changesScene ? { order: [] } : {}) };
}

describe('SceneReceiver under any message run', () => {
  it('shows only consecutive successors of the last baseline, never throws, never resyncs in a loop', async () => {
    await fc.assert(fc.asyncProperty(fc.array(sent, { maxLength: 60 }), fc.array(fc.integer({ min: 1, max: 30 }), { maxLength: 6 }),
      async (messages, failing) => {
        const events: ({ view: SceneView } | 'resync')[] = [];
        const ours = new Set<SceneView>();
        const target: SceneReceiverTarget = {
          showView: (view) => events.push({ view }),
          showPointer: () => undefined,
          showStroke: () => undefined,
          async applyScene(m) {
            await Promise.resolve();
            if (failing.includes(m.revision)) throw new Error(`cannot apply ${m.revision}`);
          },
          requestResync: () => events.push('resync'),
        };
        const receiver = new SceneReceiver(target, () => undefined);
        for (const s of messages) {
          const m = s.kind === 'junk' ? s.value : message(s);
          if (s.kind !== 'junk') ours.add((m as SceneUpdate).view!);
          expect(() => receiver.receive(m)).not.toThrow();
          await receiver.settled();
        }

        let last: number | null = null;
        let resyncSinceBaseline = false;
        for (const event of events) {
          if (event === 'resync') {
            expect(resyncSinceBaseline, 'a second resync before any baseline').toBe(false);
            resyncSinceBaseline = true;
            continue;
          }
          expect(ours.has(event.view), 'only sent messages reach the page').toBe(true);
          if (event.view.y === 1) {
            last = event.view.x;
            resyncSinceBaseline = false;
          } else {
            expect(last, 'a delta shown before any baseline').not.toBeNull();
            expect(event.view.x).toBe(last! + 1);
            last = event.view.x;
          }
        }
        expect(receiver.revision).toBe(last ?? 0);
      }), { numRuns: 400 });
  });
});
