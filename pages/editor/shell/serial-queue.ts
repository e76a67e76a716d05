/**
 * Document operations run one at a time, in the order they were asked for.
 * A failing task rejects its own promise and never blocks the ones after it.
 */
export class SerialQueue {
  private tail: Promise<unknown> = Promise.resolve();
  private pending = 0;

  /** Number of tasks queued or running. */
  get size(): number { return this.pending; }

  run<T>(task: () => Promise<T> | T): Promise<T> {
    this.pending += 1;
    const result = this.tail.then(task);
    this.tail = result.then(() => undefined, () => undefined).finally(() => { this.pending -= 1; });
    return result;
  }
}

export interface GuardHooks {
  /** The page has booted (boot step 7). */
  booted(): boolean;
  /** Called with true when a guarded operation starts and false when it ends. */
  setBusy(busy: boolean): void;
  /** Shows a failure in the message strip. */
  report(error: unknown): void;
}

/**
 * Operations started from the user interface: refused while the page boots
 * or another guarded operation runs, queued behind any other document work,
 * and their failure reported instead of thrown.
 */
export class BusyGuard {
  private running: Promise<unknown> | null = null;

  constructor(private readonly queue: SerialQueue, private readonly hooks: GuardHooks) {}

  get busy(): boolean { return this.running !== null; }

  /** Resolves true when the operation ran (whether or not it failed). */
  async run(task: () => Promise<unknown> | unknown): Promise<boolean> {
    if (!this.hooks.booted() || this.running) return false;
    this.hooks.setBusy(true);
    const running = this.queue.run(task);
    this.running = running;
    try {
      await running;
    } catch (error) {
      this.hooks.report(error);
    } finally {
      this.running = null;
      this.hooks.setBusy(false);
    }
    return true;
  }

  /**
   * An operation that may take the place of the running one: when `giveUp()`
   * ends it early (a document still loading), this one runs once it has
   * ended; otherwise it is refused like any other.
   */
  async supersede(task: () => Promise<unknown> | unknown, giveUp: () => boolean): Promise<boolean> {
    if (this.running) {
      if (!giveUp()) return false;
      // Its own ending (reporting, busy state) comes first.
      while (this.running) await this.running.catch(() => undefined);
    }
    return this.run(task);
  }
}
