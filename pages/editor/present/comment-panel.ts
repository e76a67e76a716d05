import { DanmakuStage } from '../../shared/present/danmaku';

// The audience's comments in the presenter's editor: the list in the
// presentation popover, the reply form, and the comments flying over the
// whole window while the overlay switch is on.

export interface PanelComment { author: string; text: string; danmaku: boolean; fromHost: boolean }

const HISTORY = 50;
export const COMMENT_MAX = 120;

export const COMMENT_PANEL = /* html */ `
<div id="comment-panel" class="comment-panel" hidden>
  <div class="panel-heading" data-i18n="present.comments"></div>
  <div id="comment-list" class="comment-list" role="log" aria-live="polite"></div>
  <label class="panel-row comment-toggle"><input type="checkbox" id="danmaku-toggle" checked>
    <span data-i18n="present.overlayComments"></span></label>
  <form id="host-comment-form" class="host-comment-form" autocomplete="off">
    <input id="host-comment-input" maxlength="${COMMENT_MAX}" data-i18n-placeholder="present.reply">
    <button type="submit" data-i18n="ui.send"></button>
  </form>
</div>`;

export class CommentPanel {
  private history: PanelComment[] = [];
  readonly danmaku: DanmakuStage;
  private readonly list: HTMLElement;
  private readonly toggle: HTMLInputElement;
  private readonly input: HTMLInputElement;

  /**
   * `panel` holds the markup above; the flying layer goes into `windowRoot`.
   * `reply` sends the presenter's trimmed text.
   */
  constructor(panel: HTMLElement, windowRoot: HTMLElement, reply: (text: string) => void) {
    const q = <T extends HTMLElement>(selector: string) => panel.querySelector<T>(selector)!;
    this.list = q('#comment-list');
    this.toggle = q<HTMLInputElement>('#danmaku-toggle');
    this.input = q<HTMLInputElement>('#host-comment-input');
    const layer = document.createElement('div');
    layer.className = 'host-danmaku-stage';
    windowRoot.append(layer);
    this.danmaku = new DanmakuStage(layer, { lanes: 5, laneHeight: 34, top: 60, durationMs: 7500, itemClass: 'host-danmaku-item' });
    this.toggle.addEventListener('change', () => {
      layer.hidden = !this.toggle.checked;
      if (!this.toggle.checked) this.danmaku.clear();
    });
    q<HTMLFormElement>('#host-comment-form').addEventListener('submit', (event) => {
      event.preventDefault();
      const text = this.input.value.trim();
      if (!text) return;
      this.input.value = '';
      reply(text);
    });
  }

  get comments(): readonly PanelComment[] { return this.history; }
  get overlayOn(): boolean { return this.toggle.checked; }

  receive(comment: PanelComment): void {
    this.history.push(comment);
    if (this.history.length > HISTORY) this.history.splice(0, this.history.length - HISTORY);
    this.render();
    if (this.overlayOn && comment.danmaku) this.danmaku.fly(comment);
  }

  /** A presentation starts or ends. */
  clear(): void {
    this.history = [];
    this.render();
    this.danmaku.clear();
  }

  private render(): void {
    this.list.replaceChildren(...this.history.map((comment) => {
      const row = document.createElement('div');
      row.className = 'comment-row';
      if (comment.fromHost) row.classList.add('is-host');
      const author = document.createElement('b');
      author.textContent = `${comment.author}:`;
      row.append(author, ` ${comment.text}`);
      return row;
    }));
    this.list.scrollTop = this.list.scrollHeight;
  }
}
