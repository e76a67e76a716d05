import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ScenePublisher } from './scene-publisher';
import type { SceneUpdate } from '../../shared/present/scene-types';

function publisher(options: { paused?: boolean; fail?: boolean } = {}) {
  const state = { paused: options.paused ?? false, fail: options.fail ?? false };
  const builds: { baseline: boolean; paused: boolean }[] = [];
  const sent: SceneUpdate[] = [];
  const pending: (() => void)[] = [];
  const failures: unknown[] = [];
  let revision = 0;
  const p = new ScenePublisher({
    build(baseline, paused) {
      builds.push({ baseline, paused });
      if (paused && !baseline) return null;
      revision += 1;
      return { revision, reset: baseline };
    },
    send(update) {
      sent.push(update);
      return new Promise((resolve, reject) => pending.push(() => (state.fail ? reject(new Error('画布更新版本不连续')) : resolve())));
    },
    paused: () => state.paused,
    failed: (error) => failures.push(error),
  });
  const answer = async () => {
    pending.shift()?.();
    await vi.advanceTimersByTimeAsync(0);
  };
  return { p, state, builds, sent, pending, failures, answer };
}

describe('ScenePublisher', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('keeps one message in flight and folds the changes made meanwhile into the next', async () => {
    const { p, sent, answer } = publisher();
    p.requestBaseline();
    await vi.advanceTimersByTimeAsync(0);
    expect(sent).toHaveLength(1);
    for (let i = 0; i < 5; i++) {
      p.markChanged();
      await vi.advanceTimersByTimeAsync(20);
    }
    expect(sent).toHaveLength(1);
    await answer();
    await vi.advanceTimersByTimeAsync(20);
    expect(sent.map((m) => m.reset)).toEqual([true, false]);
  });

  it('starts sends at least a display frame apart', async () => {
    const { p, sent, answer } = publisher();
    p.markChanged();
    await vi.advanceTimersByTimeAsync(0);
    await answer();
    p.markChanged();
    await vi.advanceTimersByTimeAsync(10);
    expect(sent).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(7);
    expect(sent).toHaveLength(2);
  });

  it('schedules nothing while paused or unchanged, except a baseline', async () => {
    const { p, builds, sent } = publisher({ paused: true });
    p.markChanged();
    await vi.advanceTimersByTimeAsync(100);
    expect(builds).toHaveLength(0);
    p.requestBaseline();
    await vi.advanceTimersByTimeAsync(100);
    expect(builds).toEqual([{ baseline: true, paused: true }]);
    expect(sent.map((m) => m.reset)).toEqual([true]);
  });

  it('reports a failed send once and sends nothing more until asked', async () => {
    const { p, sent, failures, answer, state } = publisher({ fail: true });
    p.markChanged();
    await vi.advanceTimersByTimeAsync(0);
    state.paused = true;
    await answer();
    expect(failures).toHaveLength(1);
    p.markChanged();
    await vi.advanceTimersByTimeAsync(100);
    expect(sent).toHaveLength(1);
  });

  it('sends nothing after stop, and a failure that lands after stop is not reported', async () => {
    const { p, sent, failures, answer } = publisher({ fail: true });
    p.markChanged();
    await vi.advanceTimersByTimeAsync(0);
    p.stop();
    await answer();
    p.markChanged();
    await vi.advanceTimersByTimeAsync(100);
    expect(sent).toHaveLength(1);
    expect(failures).toHaveLength(0);
  });
});
