// The byte layout of an 8-bit RGBA PNG around a zlib stream of filtered rows.
// The compression itself is the platform's; only the framing is ours.

export const PNG_SIGNATURE = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

/** CRC-32 (ISO 3309) of the parts taken in order. */
export function crc32(...parts: Uint8Array[]): number {
  let c = 0xffffffff;
  for (const bytes of parts) {
    for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  }
  return (c ^ 0xffffffff) >>> 0;
}

/** One chunk: length, type, data, CRC of type and data. */
export function pngChunk(type: string, data: Uint8Array): Uint8Array {
  const chunk = new Uint8Array(12 + data.length);
  const view = new DataView(chunk.buffer);
  view.setUint32(0, data.length);
  const typeBytes = chunk.subarray(4, 8);
  for (let i = 0; i < 4; i++) typeBytes[i] = type.charCodeAt(i);
  chunk.set(data, 8);
  view.setUint32(8 + data.length, crc32(typeBytes, data));
  return chunk;
}

/** IHDR for 8-bit straight-alpha RGBA, no interlace. */
export function headerChunk(width: number, height: number): Uint8Array {
  if (!(width >= 1 && height >= 1 && width <= 0x7fffffff && height <= 0x7fffffff)) {
    throw new RangeError(`no PNG of ${width} × ${height} pixels`);
  }
  const data = new Uint8Array(13);
  const view = new DataView(data.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  data.set([8, 6, 0, 0, 0], 8);
  return pngChunk('IHDR', data);
}

export const END_CHUNK = pngChunk('IEND', new Uint8Array(0));

/**
 * Rows of RGBA pixels as PNG scanlines with the Up filter (each byte minus
 * the one above; above the first row lies `previous`, or zeros). Flat paper
 * and long horizontal edges become runs of zeros, which deflate faster and
 * smaller than raw colours. The subtraction runs four bytes to a word.
 */
export function filterRowsUp(pixels: Uint8Array, width: number, previous: Uint8Array | null): Uint8Array {
  const stride = width * 4;
  const rows = pixels.length / stride;
  if (!Number.isInteger(rows)) throw new RangeError('pixels are not whole rows');
  if (previous && previous.length !== stride) throw new RangeError('the row above has another width');
  const words = wordsOf(pixels);
  const zeros = previous ? null : new Uint32Array(width);
  const aboveFirst = previous ? wordsOf(previous) : zeros!;
  const out = new Uint8Array(rows * (stride + 1));
  const line = new Uint32Array(width);
  const lineBytes = new Uint8Array(line.buffer);
  for (let row = 0; row < rows; row++) {
    const from = row * width;
    const up = row > 0 ? words : aboveFirst;
    const upFrom = row > 0 ? from - width : 0;
    for (let i = 0; i < width; i++) {
      const a = words[from + i];
      const b = up[upFrom + i];
      // Byte-wise a − b mod 256 without borrows crossing bytes.
      line[i] = ((a | 0x80808080) - (b & 0x7f7f7f7f)) ^ ((a ^ ~b) & 0x80808080);
    }
    const start = row * (stride + 1);
    out[start] = 2;
    out.set(lineBytes, start + 1);
  }
  return out;
}

function wordsOf(bytes: Uint8Array): Uint32Array {
  const aligned = (bytes.byteOffset & 3) === 0 ? bytes : bytes.slice();
  return new Uint32Array(aligned.buffer, aligned.byteOffset, aligned.length >> 2);
}
