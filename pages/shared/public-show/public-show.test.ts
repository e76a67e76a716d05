import { describe, expect, it } from 'vitest';
import {
  frameData, keyBox, newIdentity, newRoomKey, openKeyBox, pairingKey, publicKeyText, seal, unseal,
} from './crypto';
import { ChunkAssembler, chunkFrame, packFrame, unpackFrame } from './packet';

describe('public show encryption', () => {
  it('pairs presenter and viewer by ECDH and hands over the room key; frames open only with their own data', async () => {
    const presenter = await newIdentity();
    const viewer = await newIdentity();
    const presenterKey = await publicKeyText(presenter);
    const viewerKey = await publicKeyText(viewer);
    expect(presenterKey).toMatch(/^[A-Za-z0-9_-]{87}$/); // 65-byte uncompressed point
    const roomId = 'room-1';
    const roomKey = await newRoomKey();

    const box = await keyBox(roomKey, await pairingKey(presenter.privateKey, viewerKey, roomId, 'viewer-a'), roomId, 'viewer-a');
    const opened = await openKeyBox(box, await pairingKey(viewer.privateKey, presenterKey, roomId, 'viewer-a'), roomId, 'viewer-a');
    // The box is bound to its viewer id: another id derives another key.
    await expect(openKeyBox(box, await pairingKey(viewer.privateKey, presenterKey, roomId, 'viewer-b'), roomId, 'viewer-b')).rejects.toThrow();

    const plain = new TextEncoder().encode('{"scene":"MARKER"}');
    const sealed = await seal(roomKey, plain, frameData(roomId, 7));
    expect(sealed.length).toBe(12 + plain.length + 16);
    expect(new TextDecoder().decode(await unseal(opened, sealed, frameData(roomId, 7)))).toBe('{"scene":"MARKER"}');
    await expect(unseal(opened, sealed, frameData(roomId, 8))).rejects.toThrow();
    const tampered = sealed.slice();
    tampered[20] ^= 1;
    await expect(unseal(opened, tampered, frameData(roomId, 7))).rejects.toThrow();
  });

  it('refuses viewer keys that are not base64url points', async () => {
    const presenter = await newIdentity();
    for (const key of ['', 'a+b/', 'x'.repeat(2049), 'AAAA']) {
      await expect(pairingKey(presenter.privateKey, key, 'r', 'v')).rejects.toThrow();
    }
  });
});

describe('frame packets', () => {
  const repetitive = JSON.stringify({ objects: Array.from({ length: 200 }, (_, i) => ({ type: 'rect', left: i, fill: '#ff0000' })) });
  const cases = [
    { name: 'short text stays plain', json: '{"a":1}', gzip: true, flag: 0 },
    { name: 'compressible text is gzipped when allowed', json: repetitive, gzip: true, flag: 1 },
    { name: 'compressible text stays plain when not allowed', json: repetitive, gzip: false, flag: 0 },
  ];
  it.each(cases)('$name', async ({ json, gzip, flag }) => {
    const packet = await packFrame(json, gzip);
    expect([...packet.subarray(0, 3)]).toEqual([0x44, 0x50, 0x32]);
    expect(packet[3]).toBe(flag);
    expect(new DataView(packet.buffer).getUint32(4)).toBe(new TextEncoder().encode(json).length);
    if (flag === 1) expect(packet.length - 8 + 64).toBeLessThanOrEqual(0.9 * json.length);
    expect(await unpackFrame(packet)).toBe(json);
  });

  it('rejects packets whose announced length is wrong', async () => {
    const packet = await packFrame(repetitive, true);
    new DataView(packet.buffer).setUint32(4, 10);
    await expect(unpackFrame(packet)).rejects.toThrow();
    await expect(unpackFrame(new TextEncoder().encode('XYZ\0\0\0\0\0'))).rejects.toThrow();
  });

  it('cuts a 150,000-byte frame into three chunks and puts it back together', () => {
    const sealed = new Uint8Array(150_000).map((_, i) => i % 251);
    const chunks = chunkFrame(42, sealed);
    expect(chunks.map((c) => {
      const view = new DataView(c.buffer);
      return [view.getUint32(0), view.getUint16(4), view.getUint16(6), c.length - 8];
    })).toEqual([[42, 0, 3, 65536], [42, 1, 3, 65536], [42, 2, 3, 150_000 - 2 * 65536]]);

    const assembler = new ChunkAssembler();
    expect(assembler.add(chunks[0])).toBeNull();
    expect(assembler.add(chunks[1])).toBeNull();
    const whole = assembler.add(chunks[2]);
    expect(whole?.sequence).toBe(42);
    expect(Buffer.compare(whole!.sealed, sealed)).toBe(0);

    // A frame cut short is dropped when the next one starts; a stray middle chunk is ignored.
    const next = chunkFrame(43, new Uint8Array([1, 2, 3]));
    expect(assembler.add(chunks[0])).toBeNull();
    expect(assembler.add(next[0])?.sealed).toEqual(new Uint8Array([1, 2, 3]));
    expect(assembler.add(chunks[2])).toBeNull();
  });
});
