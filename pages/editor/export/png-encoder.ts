import { yieldToPage, type Yielder } from './page-turn';

export const PNG_ENCODING_FAILED = 'PNG encoding failed';

export type EncoderRequest =
  | { type: 'start'; width: number; height: number }
  | { type: 'band'; pixels: ArrayBuffer }
  | { type: 'end' };

export type EncoderReply =
  | { type: 'taken' }
  | { type: 'done'; png: Blob }
  | { type: 'failed'; message: string };

/** Pixels read back per band when encoding a finished bitmap: a few milliseconds of the page's time each. */
const BAND_PIXELS = 1 << 20;
/** Bands handed over but not yet taken by the compressor: bounds the memory in between. */
const IN_FLIGHT = 2;

/**
 * A PNG built from bands of rows, top to bottom. The page only hands the
 * pixels over; filtering and compression run in a worker, so the page stays
 * answering input (the browser's own encoder holds it for seconds on a large
 * export). Failures read "PNG encoding failed".
 */
export class PngStream {
  private readonly worker = new Worker(new URL('./png-worker.ts', import.meta.url), { type: 'module' });
  private readonly replies = new ReplyQueue(this.worker);
  private inFlight = 0;
  private rowsWritten = 0;

  constructor(readonly width: number, readonly height: number) {
    this.worker.postMessage({ type: 'start', width, height } satisfies EncoderRequest);
  }

  /** The next rows; waits while the compressor is behind. */
  async write(rows: ImageData): Promise<void> {
    await this.guard(async () => {
      if (rows.width !== this.width || this.rowsWritten + rows.height > this.height) throw new Error('rows outside the picture');
      while (this.inFlight >= IN_FLIGHT) await this.taken();
      const pixels = rows.data.buffer;
      this.worker.postMessage({ type: 'band', pixels } satisfies EncoderRequest, [pixels]);
      this.inFlight += 1;
      this.rowsWritten += rows.height;
    });
  }

  /** The PNG, once every row has been written. */
  async finish(): Promise<Blob> {
    try {
      return await this.guard(async () => {
        if (this.rowsWritten !== this.height) throw new Error(`${this.rowsWritten} of ${this.height} rows written`);
        this.worker.postMessage({ type: 'end' } satisfies EncoderRequest);
        while (this.inFlight > 0) await this.taken();
        return (await this.replies.next('done')).png;
      });
    } finally {
      this.close();
    }
  }

  /** Stops the worker; the stream is unusable afterwards. */
  close(): void {
    this.worker.terminate();
  }

  private async taken(): Promise<void> {
    await this.replies.next('taken');
    this.inFlight -= 1;
  }

  private async guard<T>(work: () => Promise<T>): Promise<T> {
    try {
      return await work();
    } catch (error) {
      this.close();
      console.warn('PNG encoding failed:', error);
      throw new Error(PNG_ENCODING_FAILED);
    }
  }
}

/** A finished bitmap as a PNG, read back a band at a time with a yield between bands. */
export async function encodePng(bitmap: HTMLCanvasElement, yielder: Yielder = yieldToPage,
  bandPixels = BAND_PIXELS): Promise<Blob> {
  const { width, height } = bitmap;
  const ctx = bitmap.getContext('2d');
  if (!ctx) throw new Error(PNG_ENCODING_FAILED);
  const stream = new PngStream(width, height);
  try {
    const rowsPerBand = Math.max(1, Math.floor(bandPixels / width));
    for (let top = 0; top < height; top += rowsPerBand) {
      await stream.write(ctx.getImageData(0, top, width, Math.min(rowsPerBand, height - top)));
      if (top + rowsPerBand < height) await yielder();
    }
    return await stream.finish();
  } finally {
    stream.close();
  }
}

/** The worker's replies in order; a failure or a worker error fails every wait from then on. */
class ReplyQueue {
  private readonly queued: EncoderReply[] = [];
  private waiting: { resolve: (reply: EncoderReply) => void; reject: (error: Error) => void } | null = null;
  private failure: Error | null = null;

  constructor(worker: Worker) {
    worker.onmessage = (event: MessageEvent<EncoderReply>) => this.push(event.data);
    worker.onerror = (event) => this.fail(new Error(event.message || 'the PNG worker failed'));
    worker.onmessageerror = () => this.fail(new Error('the PNG worker sent an unreadable reply'));
  }

  async next<K extends EncoderReply['type']>(type: K): Promise<Extract<EncoderReply, { type: K }>> {
    const reply = await new Promise<EncoderReply>((resolve, reject) => {
      if (this.failure) return reject(this.failure);
      const queued = this.queued.shift();
      if (queued) return resolve(queued);
      this.waiting = { resolve, reject };
    });
    if (reply.type !== type) throw new Error(`the PNG worker answered ${reply.type}, not ${type}`);
    return reply as Extract<EncoderReply, { type: K }>;
  }

  private push(reply: EncoderReply): void {
    if (reply.type === 'failed') return this.fail(new Error(reply.message));
    const waiting = this.waiting;
    this.waiting = null;
    if (waiting) waiting.resolve(reply);
    else this.queued.push(reply);
  }

  private fail(error: Error): void {
    this.failure ??= error;
    const waiting = this.waiting;
    this.waiting = null;
    waiting?.reject(this.failure);
  }
}
