import type { SceneUpdate } from '../../shared/present/scene-types';

export const PUBLISH_SPACING_MS = 1000 / 60;

export interface PublisherOptions {
  /** Builds the next message, or null when nothing changed. */
  build(needBaseline: boolean, paused: boolean): SceneUpdate | null;
  /** Sends one message; rejects with the host's error text. */
  send(update: SceneUpdate): Promise<void>;
  paused(): boolean;
  /** A send failed: the owner pauses the show and reports `error`; resuming owes a baseline. */
  failed(error: unknown): void;
  now?: () => number;
  setTimer?: (run: () => void, ms: number) => unknown;
  clearTimer?: (timer: unknown) => void;
}

/**
 * Sends the scene stream of one show: at most one message in flight, starts
 * at least a display frame apart, nothing while paused or unchanged unless a
 * baseline is owed. After each send it looks again, so changes made while a
 * message travelled follow at once.
 */
export class ScenePublisher {
  private changed = false;
  private baselineOwed = false;
  private inFlight = false;
  private timer: unknown = null;
  private lastStart = -Infinity;
  private stopped = false;
  private readonly now: () => number;
  private readonly setTimer: (run: () => void, ms: number) => unknown;
  private readonly clearTimer: (timer: unknown) => void;

  constructor(private readonly options: PublisherOptions) {
    this.now = options.now ?? (() => performance.now());
    this.setTimer = options.setTimer ?? ((run, ms) => setTimeout(run, ms));
    this.clearTimer = options.clearTimer ?? ((timer) => clearTimeout(timer as ReturnType<typeof setTimeout>));
  }

  get busy(): boolean { return this.inFlight; }

  markChanged(): void {
    this.changed = true;
    this.schedule();
  }

  requestBaseline(): void {
    this.baselineOwed = true;
    this.schedule();
  }

  stop(): void {
    this.stopped = true;
    if (this.timer !== null) this.clearTimer(this.timer);
    this.timer = null;
  }

  /** Builds and sends now when allowed; resolves when that send has settled. */
  async publishNow(): Promise<void> {
    if (this.stopped || this.inFlight) return;
    this.lastStart = this.now();
    const needBaseline = this.baselineOwed;
    this.baselineOwed = false;
    this.changed = false;
    const paused = this.options.paused();
    const update = this.options.build(needBaseline, paused);
    if (!update) return;
    this.inFlight = true;
    try {
      await this.options.send(update);
    } catch (error) {
      if (!this.stopped) this.options.failed(error);
    } finally {
      this.inFlight = false;
    }
    this.schedule();
  }

  private schedule(): void {
    if (this.stopped || this.inFlight || this.timer !== null) return;
    if (!this.baselineOwed && (!this.changed || this.options.paused())) return;
    const wait = Math.max(0, this.lastStart + PUBLISH_SPACING_MS - this.now());
    this.timer = this.setTimer(() => {
      this.timer = null;
      void this.publishNow();
    }, wait);
  }
}
