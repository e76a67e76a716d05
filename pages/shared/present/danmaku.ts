// Comments flying across a picture from right to left, one line each, in
// lanes that cycle so that a burst does not stack on one line.

export interface DanmakuLayout {
  /** Number of lanes before the first is used again. */
  lanes: number;
  laneHeight: number;
  /** Top of the first lane, px from the top of the stage. */
  top: number;
  durationMs: number;
  /** Class of each flying pill; `is-host` is added for the presenter's. */
  itemClass: string;
}

export interface FlyingComment { author: string; text: string; fromHost?: boolean }

/** The n-th comment's top in px (n counted from 0). */
export const laneTop = (layout: DanmakuLayout, n: number) => (n % layout.lanes) * layout.laneHeight + layout.top;

export class DanmakuStage {
  private count = 0;

  constructor(readonly element: HTMLElement, private readonly layout: DanmakuLayout) {}

  /** Flies one comment; its author and text are shown as text, never as markup. */
  fly(comment: FlyingComment): HTMLElement {
    const item = document.createElement('div');
    item.className = this.layout.itemClass;
    if (comment.fromHost) item.classList.add('is-host');
    item.textContent = `${comment.author}: ${comment.text}`;
    item.style.top = `${laneTop(this.layout, this.count)}px`;
    item.dataset.lane = String(this.count % this.layout.lanes);
    this.count += 1;
    this.element.append(item);
    // Across the screen plus its own width, at constant speed, from just beyond the right edge.
    const distance = window.innerWidth + item.offsetWidth;
    const animation = item.animate([{ transform: 'translateX(0)' }, { transform: `translateX(${-distance}px)` }],
      { duration: this.layout.durationMs, easing: 'linear', fill: 'forwards' });
    animation.onfinish = () => item.remove();
    animation.oncancel = () => item.remove();
    return item;
  }

  clear(): void {
    this.element.replaceChildren();
    this.count = 0;
  }
}
