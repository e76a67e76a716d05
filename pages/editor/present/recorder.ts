// What a presentation leaves behind: snapshots of what the audience saw and
// the comments, kept in memory until the next presentation ends.

export interface RecordedFrame { t: number; jpeg: string }
export interface RecordedComment { t: number; author: string; text: string; danmaku: boolean; fromHost: boolean }

export interface Recording {
  title: string;
  mode: string;
  startedAt: number;
  durationMs: number;
  frames: RecordedFrame[];
  comments: RecordedComment[];
}

const MIN_GAP_MS = 400;
const MAX_FRAMES = 450;

export class PresentationRecorder {
  private active = false;
  private title = '';
  private mode = '';
  private startedAt = 0;
  private lastCapture = 0;
  private lastSnapshot = '';
  private frames: RecordedFrame[] = [];
  private comments: RecordedComment[] = [];
  last: Recording | null = null;

  constructor(private readonly now: () => number = () => Date.now()) {}

  get recording(): boolean { return this.active; }

  start(title: string, mode: string): void {
    this.active = true;
    this.title = title.trim() || 'Quillmark 演示';
    this.mode = mode;
    this.startedAt = this.now();
    this.lastCapture = 0;
    this.lastSnapshot = '';
    this.frames = [];
    this.comments = [];
  }

  /** Takes a snapshot at most every 400 ms (unless forced); the producer runs only when one is due. */
  recordFrame(snapshot: string | (() => string), force = false): void {
    if (!this.active) return;
    const now = this.now();
    if (!force && now - this.lastCapture < MIN_GAP_MS) return;
    this.lastCapture = now;
    const jpeg = typeof snapshot === 'function' ? snapshot() : snapshot;
    if (!jpeg || (!force && jpeg === this.lastSnapshot)) return;
    this.lastSnapshot = jpeg;
    this.frames.push({ t: Math.max(0, now - this.startedAt), jpeg });
    if (this.frames.length > MAX_FRAMES) {
      const half = Math.floor(this.frames.length / 2);
      this.frames = [...this.frames.slice(0, half).filter((_, i) => i % 2 === 0), ...this.frames.slice(half)];
    }
  }

  recordComment(comment: { ts?: number; author: string; text: string; danmaku: boolean; fromHost: boolean }): void {
    if (!this.active) return;
    const at = typeof comment.ts === 'number' ? comment.ts : this.now();
    this.comments.push({
      t: Math.max(0, at - this.startedAt), author: comment.author, text: comment.text, danmaku: comment.danmaku, fromHost: comment.fromHost,
    });
  }

  /** Ends the recording; returns it unless nothing was recorded. */
  finish(): Recording | null {
    if (!this.active) return null;
    this.active = false;
    if (this.frames.length === 0 && this.comments.length === 0) return null;
    const end = this.now() - this.startedAt;
    const lastFrame = this.frames.at(-1)?.t ?? 0;
    const lastComment = this.comments.at(-1)?.t ?? 0;
    this.last = {
      title: this.title, mode: this.mode, startedAt: this.startedAt,
      durationMs: Math.max(1000, end, lastFrame, lastComment), frames: this.frames, comments: this.comments,
    };
    return this.last;
  }
}

/** Minutes and seconds, each at least two digits. */
export function formatDuration(ms: number): string {
  const seconds = Math.floor(ms / 1000);
  return `${String(Math.floor(seconds / 60)).padStart(2, '0')}:${String(seconds % 60).padStart(2, '0')}`;
}
