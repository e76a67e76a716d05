export const AUTOSAVE_DELAY_MS = 400;

/** Restarts on every change; fires once the changes have paused for the delay. */
export class AutosaveTimer {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly fire: () => void, private readonly delay = AUTOSAVE_DELAY_MS) {}

  get pending(): boolean { return this.timer !== null; }

  restart(): void {
    this.cancel();
    this.timer = setTimeout(() => {
      this.timer = null;
      this.fire();
    }, this.delay);
  }

  cancel(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }
}
