// Builds a PNG off the page's thread from bands of RGBA rows: filters them,
// deflates with the platform's zlib stream and frames the result.
import { END_CHUNK, PNG_SIGNATURE, filterRowsUp, headerChunk, pngChunk } from './png-format';
import type { EncoderReply, EncoderRequest } from './png-encoder';

// The page's DOM typings describe a window; a worker's scope needs only these.
const scope = self as unknown as {
  onmessage: ((event: MessageEvent<EncoderRequest>) => void) | null;
  postMessage(message: EncoderReply): void;
};

let width = 0;
let header: Uint8Array = new Uint8Array(0);
let previous: Uint8Array | null = null;
let writer: WritableStreamDefaultWriter<BufferSource> | null = null;
let compressed: Promise<Uint8Array[]> = Promise.resolve([]);
let work: Promise<void> = Promise.resolve();

const reply = (message: EncoderReply) => scope.postMessage(message);

async function collect(readable: ReadableStream<Uint8Array>): Promise<Uint8Array[]> {
  const parts: Uint8Array[] = [];
  const reader = readable.getReader();
  for (;;) {
    const { done, value } = await reader.read();
    if (done) return parts;
    parts.push(value);
  }
}

async function handle(request: EncoderRequest): Promise<void> {
  switch (request.type) {
    case 'start': {
      header = headerChunk(request.width, request.height);
      width = request.width;
      previous = null;
      const stream = new CompressionStream('deflate');
      writer = stream.writable.getWriter();
      compressed = collect(stream.readable as ReadableStream<Uint8Array>);
      // Surfaces here rather than as an unhandled rejection; the end reports it.
      compressed.catch(() => undefined);
      return;
    }
    case 'band': {
      const pixels = new Uint8Array(request.pixels);
      const rows = filterRowsUp(pixels, width, previous);
      previous = pixels.slice(pixels.length - width * 4);
      await writer!.ready;
      // Not awaited: the stream's queue lets the page send the next band meanwhile.
      writer!.write(rows as Uint8Array<ArrayBuffer>).catch(() => undefined);
      reply({ type: 'taken' });
      return;
    }
    case 'end': {
      await writer!.close();
      const parts = await compressed;
      const idats = parts.map((part) => pngChunk('IDAT', part));
      reply({ type: 'done', png: new Blob([PNG_SIGNATURE, header, ...idats, END_CHUNK] as BlobPart[], { type: 'image/png' }) });
    }
  }
}

scope.onmessage = (event) => {
  work = work.then(() => handle(event.data)).catch((error: unknown) => {
    reply({ type: 'failed', message: error instanceof Error ? error.message : String(error) });
  });
};
