import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PUBLISH_SLACK_MS, ScenePublisher } from './scene-publisher';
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

  it('builds a change that may go at once before the next task, not on a timer', async () => {
    const { p, sent } = publisher();
    p.markChanged();
    p.markChanged();
    await Promise.resolve();
    expect(sent).toHaveLength(1);
  });

  /**
   * A display of `interval` ms frames with a clock of its own (fractions of a
   * millisecond), a change made in every frame after its start, every send
   * answered at once; the times of the sends and of the frames.
   */
  async function display(interval: number, frames: number, { visible = true } = {}) {
    let now = 0;
    const timers: { at: number; run: () => void }[] = [];
    let frameCallbacks: (() => void)[] = [];
    const sent: number[] = [];
    const p = new ScenePublisher({
      build: () => ({ revision: sent.length + 1, reset: false }),
      send: async () => { sent.push(now); },
      paused: () => false,
      failed: () => {},
      now: () => now,
      setTimer: (run, ms) => { const timer = { at: now + ms, run }; timers.push(timer); return timer; },
      clearTimer: (timer) => { const at = timers.indexOf(timer as never); if (at >= 0) timers.splice(at, 1); },
      nextFrame: (run) => { frameCallbacks.push(run); },
    });
    const settle = async () => { for (let i = 0; i < 5; i++) await Promise.resolve(); };
    const runTimersUntil = async (until: number) => {
      for (;;) {
        timers.sort((a, b) => a.at - b.at);
        if (!timers.length || timers[0].at > until) break;
        now = timers[0].at;
        timers.shift()!.run();
        await settle();
      }
      now = until;
    };
    const starts: number[] = [];
    for (let frame = 0; frame < frames; frame++) {
      const at = frame * interval;
      await runTimersUntil(at);
      starts.push(at);
      if (visible) for (const run of frameCallbacks.splice(0)) run();
      else frameCallbacks = [];
      await settle();
      now = at + 0.3;
      p.markChanged();
      await settle();
    }
    return { sent, starts };
  }

  it('follows a display a little faster than 60 Hz frame by frame, neither drifting nor skipping', async () => {
    const { sent, starts } = await display(16.1, 120);
    expect(sent).toHaveLength(120);
    // Each change went in the frame it was made in, at once.
    expect(sent.map((t, i) => (t - starts[i]).toFixed(6))).toEqual(starts.map(() => '0.300000'));
  });

  it('sends no more than about 60 a second on a faster display, and never twice in one frame', async () => {
    const { sent, starts } = await display(1000 / 144, 288);
    const frameOf = (t: number) => starts.findLastIndex((s) => s <= t);
    expect(new Set(sent.map(frameOf)).size).toBe(sent.length);
    const gaps = sent.slice(1).map((t, i) => t - sent[i]);
    expect(Math.min(...gaps)).toBeGreaterThanOrEqual(1000 / 60 - PUBLISH_SLACK_MS - 1e-9);
    expect(sent.length).toBeGreaterThanOrEqual(2 * 40 - 1);
    expect(sent.length).toBeLessThanOrEqual(2 * 61);
  });

  it('still sends where no display frame comes (a hidden page), a few times a second', async () => {
    const { sent } = await display(16.1, 120, { visible: false });
    const gaps = sent.slice(1).map((t, i) => t - sent[i]);
    expect(sent.length).toBeGreaterThan(20);
    expect(Math.min(...gaps)).toBeGreaterThanOrEqual(50 - 1e-9);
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
