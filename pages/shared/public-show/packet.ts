// Frames on the wire: a "DP2" packet (optionally gzip), sealed with the room key,
// cut into numbered chunks that fit one socket message each.

export const CHUNK_BYTES = 65536;
export const CHUNK_HEADER_BYTES = 8;
export const FRAME_JSON_LIMIT = 8 * 1024 * 1024;
export const PACKET_LIMIT = FRAME_JSON_LIMIT + 64;
const COMPRESSED_LIMIT = FRAME_JSON_LIMIT + 65536;
const GZIP_THRESHOLD = 1024;
const MAGIC = [0x44, 0x50, 0x32]; // "DP2"
const HEADER_BYTES = 8;

async function through(stream: CompressionStream | DecompressionStream, bytes: Uint8Array, limit: number): Promise<Uint8Array | null> {
  const writer = stream.writable.getWriter();
  void writer.write(bytes as BufferSource).then(() => writer.close()).catch(() => {});
  const reader = stream.readable.getReader();
  const parts: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.length;
    if (total > limit) {
      await reader.cancel().catch(() => {});
      return null;
    }
    parts.push(value);
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

/** The packet of one frame's JSON; gzip only when allowed and it saves at least 10 % (and 64 bytes). */
export async function packFrame(json: string, gzipAllowed: boolean): Promise<Uint8Array> {
  const plain = new TextEncoder().encode(json);
  let body: Uint8Array = plain;
  let flag = 0;
  if (gzipAllowed && plain.length >= GZIP_THRESHOLD && typeof CompressionStream === 'function') {
    const compressed = await through(new CompressionStream('gzip'), plain, COMPRESSED_LIMIT).catch(() => null);
    if (compressed && compressed.length + 64 <= 0.9 * plain.length) {
      body = compressed;
      flag = 1;
    }
  }
  const packet = new Uint8Array(HEADER_BYTES + body.length);
  packet.set(MAGIC);
  packet[3] = flag;
  new DataView(packet.buffer).setUint32(4, plain.length);
  packet.set(body, HEADER_BYTES);
  return packet;
}

/** The JSON text of a packet; throws on anything malformed. */
export async function unpackFrame(packet: Uint8Array): Promise<string> {
  if (packet.length < HEADER_BYTES || MAGIC.some((b, i) => packet[i] !== b)) throw new Error('Not a frame packet');
  const flag = packet[3];
  const length = new DataView(packet.buffer, packet.byteOffset, packet.byteLength).getUint32(4);
  if (length > FRAME_JSON_LIMIT) throw new Error('Frame too large');
  let body = packet.subarray(HEADER_BYTES);
  if (flag === 1) {
    const inflated = await through(new DecompressionStream('gzip'), body, length);
    if (!inflated) throw new Error('Frame larger than announced');
    body = inflated;
  } else if (flag !== 0) {
    throw new Error('Unknown packet flag');
  }
  if (body.length !== length) throw new Error('Frame length mismatch');
  return new TextDecoder('utf-8', { fatal: true }).decode(body);
}

/** Sequence (u32), index (u16), count (u16), big-endian, then at most 64 KiB of the sealed packet. */
export function chunkFrame(sequence: number, sealed: Uint8Array): Uint8Array[] {
  const count = Math.max(1, Math.ceil(sealed.length / CHUNK_BYTES));
  if (count > 0xffff) throw new Error('Scene too large');
  const chunks: Uint8Array[] = [];
  for (let index = 0; index < count; index++) {
    const part = sealed.subarray(index * CHUNK_BYTES, (index + 1) * CHUNK_BYTES);
    const chunk = new Uint8Array(CHUNK_HEADER_BYTES + part.length);
    const view = new DataView(chunk.buffer);
    view.setUint32(0, sequence);
    view.setUint16(4, index);
    view.setUint16(6, count);
    chunk.set(part, CHUNK_HEADER_BYTES);
    chunks.push(chunk);
  }
  return chunks;
}

export interface AssembledFrame { sequence: number; sealed: Uint8Array }

const MAX_CHUNKS = Math.ceil((PACKET_LIMIT + 28) / CHUNK_BYTES);

/**
 * Puts one frame's chunks back together. Chunks arrive in order on one socket; a
 * chunk of a new sequence drops an unfinished frame, and anything that does not fit
 * the frame under way is ignored.
 */
export class ChunkAssembler {
  private sequence = -1;
  private count = 0;
  private parts: Uint8Array[] = [];

  add(message: ArrayBuffer | Uint8Array): AssembledFrame | null {
    const bytes = message instanceof Uint8Array ? message : new Uint8Array(message);
    if (bytes.length <= CHUNK_HEADER_BYTES) return null;
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const sequence = view.getUint32(0);
    const index = view.getUint16(4);
    const count = view.getUint16(6);
    if (count === 0 || count > MAX_CHUNKS || index >= count) return null;
    if (index === 0) {
      this.sequence = sequence;
      this.count = count;
      this.parts = [];
    } else if (sequence !== this.sequence || count !== this.count || index !== this.parts.length) {
      this.parts = [];
      this.sequence = -1;
      return null;
    }
    this.parts.push(bytes.slice(CHUNK_HEADER_BYTES));
    if (this.parts.length < count) return null;
    const total = this.parts.reduce((sum, part) => sum + part.length, 0);
    const sealed = new Uint8Array(total);
    let at = 0;
    for (const part of this.parts) {
      sealed.set(part, at);
      at += part.length;
    }
    this.parts = [];
    this.sequence = -1;
    return { sequence, sealed };
  }
}
