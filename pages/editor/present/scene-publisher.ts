import type { SceneUpdate } from '../../shared/present/scene-types';

export const PUBLISH_SPACING_MS = 1000 / 60;
/**
 * How much shorter than 1000/60 ms the time between the frames of two sends may
 * be. Display links tick a little off 60 Hz (about 16.1 ms under Xvfb), frame
 * times are read to the millisecond and the frames after a long one come in
 * 15 ms or less: held to exactly 1000/60, sends fell a little further behind the
 * frame they followed, up to a whole frame, and then skipped one.
 */
export const PUBLISH_SLACK_MS = 2.5;
/** Where no display frame comes (a hidden page), the next send may go after this long. */
export const FRAME_FALLBACK_MS = 50;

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
  /** Calls `run` at the start of the next display frame (requestAnimationFrame). */
  nextFrame?: (run: () => void) => void;
}

/**
 * Sends the scene stream of one show: at most one message in flight, at most
 * one send in a display frame, in frames that begin at least about 1000/60 ms
 * after the frame of the send before, nothing while paused or unchanged unless
 * a baseline is owed. After each send it looks again, so changes made while a
 * message travelled follow at once. A change that may go is built as soon as
 * the task that made it ends, before the page paints the frame that shows it,
 * so the audience's copy is not a frame behind the editor; one that may not
 * goes at the start of the first frame that allows it.
 */
export class ScenePublisher {
  private changed = false;
  private baselineOwed = false;
  private inFlight = false;
  private due = false;
  private stopped = false;
  /** A send went in the current display frame, or the frames since are too close to it. */
  private gateClosed = false;
  /** The start of the display frame the last send went in. */
  private sentFrame = -Infinity;
  /** The start of the latest display frame seen. */
  private latestFrame = -Infinity;
  private fallback: unknown = null;
  private readonly now: () => number;
  private readonly setTimer: (run: () => void, ms: number) => unknown;
  private readonly clearTimer: (timer: unknown) => void;
  private readonly nextFrame: (run: () => void) => void;

  constructor(private readonly options: PublisherOptions) {
    this.now = options.now ?? (() => performance.now());
    this.setTimer = options.setTimer ?? ((run, ms) => setTimeout(run, ms));
    this.clearTimer = options.clearTimer ?? ((timer) => clearTimeout(timer as ReturnType<typeof setTimeout>));
    this.nextFrame = options.nextFrame ?? (typeof requestAnimationFrame === 'function'
      ? (run) => { requestAnimationFrame(() => run()); }
      : (run) => { this.setTimer(run, PUBLISH_SPACING_MS); });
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
    this.clearFallback();
  }

  /** Builds and sends now when allowed; resolves when that send has settled. */
  async publishNow(): Promise<void> {
    if (this.stopped || this.inFlight || this.gateClosed) return;
    const needBaseline = this.baselineOwed;
    this.baselineOwed = false;
    this.changed = false;
    const paused = this.options.paused();
    const update = this.options.build(needBaseline, paused);
    if (!update) return;
    this.closeGate();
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
    if (this.stopped || this.inFlight || this.gateClosed || this.due) return;
    if (!this.baselineOwed && (!this.changed || this.options.paused())) return;
    this.due = true;
    queueMicrotask(() => {
      this.due = false;
      void this.publishNow();
    });
  }

  /** Shut until a display frame far enough from this one begins. */
  private closeGate(): void {
    this.gateClosed = true;
    const now = this.now();
    // The frame this send goes in began at the latest frame seen, if that was within a frame ago.
    this.sentFrame = now - this.latestFrame < PUBLISH_SPACING_MS ? this.latestFrame : now;
    // Frames are timed by the page's clock when their callbacks run, not by the
    // callbacks' argument: after a long frame that names the time the frame was due.
    const onFrame = () => {
      if (this.stopped || !this.gateClosed) return;
      const time = this.now();
      this.latestFrame = time;
      if (time - this.sentFrame >= PUBLISH_SPACING_MS - PUBLISH_SLACK_MS) this.openGate();
      else this.nextFrame(onFrame);
    };
    this.nextFrame(onFrame);
    this.clearFallback();
    this.fallback = this.setTimer(() => {
      this.fallback = null;
      this.openGate();
    }, FRAME_FALLBACK_MS);
  }

  private openGate(): void {
    if (!this.gateClosed) return;
    this.clearFallback();
    this.gateClosed = false;
    this.schedule();
  }

  private clearFallback(): void {
    if (this.fallback !== null) this.clearTimer(this.fallback);
    this.fallback = null;
  }
}
