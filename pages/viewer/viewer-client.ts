import type { ViewerComment } from '../shared/channel';

// The LAN viewer's conversation with the presenter's server: the scene long
// poll with its back-off, the comments it is told about, and posting.

export const ENDED_TEXT = '邀请无效或演示已结束';
export const RETRY_TEXT = '连接中断，正在重试…';
export const CONNECTING_TEXT = '正在连接演示者…';
export const DEFAULT_AUTHOR = '观众';

const FIRST_DELAY_MS = 250;
const MAX_DELAY_MS = 3000;
const POLL_TIMEOUT_MS = 30_000;

/** What the loop feeds: the shared scene receiver. */
export interface SceneSink {
  receive(message: unknown): void;
  settled(): Promise<void>;
}

/** What the loop shows. `status(null)` hides the status text. */
export interface ViewerView {
  status(text: string | null): void;
  viewers(count: number | null): void;
  commentBar(shown: boolean): void;
  fly(comment: ViewerComment): void;
}

export interface ViewerClientOptions {
  base: string;
  token: string;
  viewerId: string;
  sink: SceneSink;
  view: ViewerView;
  fetch?: typeof fetch;
  sleep?: (ms: number) => Promise<void>;
  timeoutMs?: number;
}

class ResyncAbort extends Error {}

export class ViewerClient {
  /** Last revision handed to the receiver. */
  since = 0;
  commentSeq = 0;
  lastShownComment = 0;
  connected = false;
  sceneShown = false;
  ended = false;
  private commentsInFlight = false;
  private postInFlight = false;
  private commentBarShown = false;
  private request: AbortController | null = null;
  private readonly fetch: typeof fetch;
  private readonly sleep: (ms: number) => Promise<void>;

  constructor(private readonly options: ViewerClientOptions) {
    this.fetch = options.fetch ?? ((input, init) => fetch(input, init));
    this.sleep = options.sleep ?? ((ms) => new Promise((resolve) => setTimeout(resolve, ms)));
  }

  /** The receiver saw a gap: ask again from scratch, now. */
  resync(): void {
    this.since = 0;
    this.request?.abort(new ResyncAbort('resync'));
  }

  /** The receiver put a scene change on screen. */
  applied(): void {
    this.sceneShown = true;
    if (this.connected) this.options.view.status(null);
  }

  private headers(): Record<string, string> {
    return { Authorization: `Bearer ${this.options.token}`, 'X-Viewer-Id': this.options.viewerId };
  }

  private url(path: string): string {
    return new URL(path, this.options.base).toString();
  }

  /** Polls until the server answers 403; never gives up on other failures. */
  async run(): Promise<void> {
    const { view } = this.options;
    if (!this.options.token) {
      this.end();
      return;
    }
    let delay = FIRST_DELAY_MS;
    for (;;) {
      const request = new AbortController();
      this.request = request;
      const timer = setTimeout(() => request.abort(new Error('time-out')), this.options.timeoutMs ?? POLL_TIMEOUT_MS);
      try {
        const response = await this.fetch(this.url(`/scene?since=${this.since}&commentSeq=${this.commentSeq}`), {
          headers: this.headers(), cache: 'no-store', signal: request.signal,
        });
        if (response.status === 403) {
          this.end();
          return;
        }
        if (response.status !== 200 && response.status !== 204) throw new Error(`scene answered ${response.status}`);
        this.readHeaders(response.headers);
        if (response.status === 200) {
          const messages = (await response.json()) as unknown;
          if (!Array.isArray(messages)) throw new Error('scene answer is not a list');
          for (const message of messages) {
            if (request.signal.aborted) break;
            const m = message as { reset?: unknown; revision?: unknown };
            if (this.since === 0 && m?.reset !== true) throw new Error('Missing initial scene');
            this.options.sink.receive(message);
            if (!request.signal.aborted && typeof m.revision === 'number') this.since = m.revision;
          }
          if (!request.signal.aborted) await this.options.sink.settled();
        }
        if (request.signal.aborted) throw request.signal.reason;
        this.connected = true;
        delay = FIRST_DELAY_MS;
        if (this.sceneShown) view.status(null);
      } catch (error) {
        if (request.signal.aborted && request.signal.reason instanceof ResyncAbort) continue;
        this.connected = false;
        view.status(RETRY_TEXT);
        await this.sleep(delay);
        delay = Math.min(delay * 2, MAX_DELAY_MS);
      } finally {
        clearTimeout(timer);
        if (this.request === request) this.request = null;
      }
    }
  }

  private end(): void {
    this.ended = true;
    this.connected = false;
    this.commentBarShown = false;
    const { view } = this.options;
    view.commentBar(false);
    view.viewers(null);
    view.status(ENDED_TEXT);
  }

  private readHeaders(headers: Headers): void {
    const { view } = this.options;
    const count = headers.get('X-Viewer-Count');
    if (count !== null && /^\d+$/.test(count)) view.viewers(Number(count));
    this.commentBarShown = headers.get('X-Comments-Enabled') === '1';
    view.commentBar(this.commentBarShown);
    const seq = Number(headers.get('X-Comment-Seq'));
    if (Number.isSafeInteger(seq) && seq >= 0) {
      this.commentSeq = seq;
      if (seq > this.lastShownComment) void this.fetchComments();
    }
  }

  /** Fetches the comments after the last one shown and flies the danmaku among them. */
  async fetchComments(): Promise<void> {
    if (this.commentsInFlight || !this.commentBarShown || this.ended) return;
    this.commentsInFlight = true;
    try {
      const response = await this.fetch(this.url(`/comments?since=${this.lastShownComment}`), { headers: this.headers(), cache: 'no-store' });
      if (response.status !== 200) return;
      const body = (await response.json()) as { comments?: ViewerComment[] };
      for (const comment of Array.isArray(body.comments) ? body.comments : []) {
        if (typeof comment?.id !== 'number' || comment.id <= this.lastShownComment) continue;
        this.lastShownComment = comment.id;
        if (comment.danmaku) this.options.view.fly(comment);
      }
    } catch {
      // The next announced sequence fetches again.
    } finally {
      this.commentsInFlight = false;
    }
  }

  /** Posts a comment; true when the server stored it. */
  async post(text: string, name: string): Promise<boolean> {
    const trimmed = text.trim();
    if (!trimmed || this.postInFlight) return false;
    this.postInFlight = true;
    try {
      const response = await this.fetch(this.url('/comment'), {
        method: 'POST',
        headers: { ...this.headers(), 'Content-Type': 'application/json' },
        cache: 'no-store',
        body: JSON.stringify({ text: trimmed, author: name.trim() || DEFAULT_AUTHOR, danmaku: true }),
      });
      if (response.status !== 200) return false;
      void this.fetchComments();
      return true;
    } catch {
      return false;
    } finally {
      this.postInFlight = false;
    }
  }
}
