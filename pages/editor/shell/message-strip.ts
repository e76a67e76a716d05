export const MESSAGE_DURATION_MS = 5500;

/** Text for a failure: a host error string as it stands, a page error as "Error: …". */
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.name === 'HostError' ? error.message : `Error: ${error.message}`;
  return String(error);
}

/** One line near the bottom centre; a new message replaces the old and restarts the time. */
export class MessageStrip {
  private timer: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly element: HTMLElement) {}

  get text(): string | null { return this.element.hidden ? null : this.element.textContent; }

  show(text: string): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.element.textContent = text;
    this.element.hidden = false;
    // Restart the entrance so a replaced message is noticed.
    this.element.classList.remove('visible');
    void this.element.offsetWidth;
    this.element.classList.add('visible');
    this.timer = setTimeout(() => this.hide(), MESSAGE_DURATION_MS);
  }

  hide(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    this.element.hidden = true;
    this.element.classList.remove('visible');
  }
}
