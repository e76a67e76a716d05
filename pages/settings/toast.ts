const TOAST_MS = 2200;

/** A single message line that hides itself; a new message restarts the timer. */
export class Toast {
  private timer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly element: HTMLElement) {}

  show(message: string): void {
    clearTimeout(this.timer);
    this.element.textContent = message;
    this.element.classList.add('is-visible');
    this.timer = setTimeout(() => this.element.classList.remove('is-visible'), TOAST_MS);
  }
}
