import { t } from '../../../shared/i18n';
import {
  frameData, keyBox, newIdentity, newRoomKey, pairingKey, publicKeyText, seal,
} from '../../../shared/public-show/crypto';
import { chunkFrame, packFrame, PACKET_LIMIT } from '../../../shared/public-show/packet';
import type { PublicSnapshot } from '../../../shared/public-show/public-scene';
import { SceneDiffer, SceneError } from './scene-differ';

export const FRAME_INTERVAL_MS = 180;
export const ADMISSION_INTERVAL_MS = 100;
export const ADMISSION_BATCH = 10;
const SEND_BUFFER_LIMIT = 512 * 1024;
const PACE_EVERY = 4;
const PACE_MS = 100;
const COMMENT_CHARACTERS = 120;

export interface PublicShowState {
  code: string | null;
  invitation: string | null;
  viewers: number;
  maxViewers: number;
  paused: boolean;
  freeView: boolean;
  locked: boolean;
}

export interface IncomingComment { id: string; text: string; author: string; danmaku: boolean; ts: number; fromHost: boolean }

export interface PublicShowOptions {
  /** The relay's base address, e.g. https://relay.example.org. */
  baseAddress: string;
  /** The scene as it stands: objects with images prepared, order, viewport, paper, preview. */
  snapshot(): Promise<PublicSnapshot>;
  /** Viewer count or room flags changed. */
  onState(state: PublicShowState): void;
  onComment(comment: IncomingComment): void;
  /** The room's socket closed while the show was live. */
  onDisconnected(): void;
  /** A frame failed; the next tick sends a reset. */
  onFrameError?(error: unknown): void;
  WebSocket?: typeof WebSocket;
  fetch?: typeof fetch;
}

interface Room { roomId: string; ownerToken: string; code: string; maxViewers?: number }

/** The room link: base address, /live/#, the code's first four characters, a hyphen and the rest. */
export function invitationFor(baseAddress: string, code: string): string {
  return `${baseAddress}/live/#${code.slice(0, 4)}-${code.slice(4)}`;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * The presenter's end of a public show: creates the room, admits viewers by
 * sealing the room key for each, and streams the scene as encrypted frames. The
 * generation counter makes every asynchronous step of an older room give up.
 */
export class PublicShowClient {
  private stopped = true;
  private ready = false;
  private paused = false;
  private freeView = false;
  private locked = false;
  private viewers = 0;
  private maxViewers = 80;
  private generation = 0;
  private frameTimer: ReturnType<typeof setInterval> | null = null;
  private sequence = 0;
  private changed = false;
  private needsReset = true;
  private busy = false;
  private gzipAllowed = false;
  private socket: WebSocket | null = null;
  private room: Room | null = null;
  private identity: CryptoKeyPair | null = null;
  private roomKey: CryptoKey | null = null;
  private differ = new SceneDiffer();
  private batch: { viewerId: string; keyBox: string }[] = [];
  private batchTimer: ReturnType<typeof setTimeout> | null = null;
  private pushing: Promise<void> = Promise.resolve();
  private readonly baseAddress: string;

  constructor(private readonly options: PublicShowOptions) {
    this.baseAddress = options.baseAddress.replace(/\/+$/, '');
  }

  get state(): PublicShowState {
    const code = this.room?.code ?? null;
    return {
      code, invitation: code === null ? null : invitationFor(this.baseAddress, code), viewers: this.viewers,
      maxViewers: this.maxViewers, paused: this.paused, freeView: this.freeView, locked: this.locked,
    };
  }

  get running(): boolean { return !this.stopped; }
  /** Packets sent so far (the last frame's sequence number). */
  get lastSequence(): number { return this.sequence; }

  async start(maxViewers = 80): Promise<PublicShowState> {
    if (!this.stopped) return this.state;
    this.stopped = false;
    this.ready = false;
    this.paused = false;
    this.freeView = false;
    this.locked = false;
    this.viewers = 0;
    this.maxViewers = maxViewers;
    this.sequence = 0;
    this.changed = false;
    this.needsReset = true;
    this.busy = false;
    this.gzipAllowed = false;
    this.differ = new SceneDiffer();
    const generation = ++this.generation;
    const current = () => generation === this.generation && !this.stopped;
    try {
      this.identity = await newIdentity();
      this.roomKey = await newRoomKey();
      const publicKey = await publicKeyText(this.identity);
      if (!current()) throw new Error(t('present.cancelled'));
      const fetcher = this.options.fetch ?? fetch.bind(globalThis);
      let response: Response;
      try {
        response = await fetcher(`${this.baseAddress}/api/presentation/create`, {
          method: 'POST', headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify({ publicKey, autoApprove: true, protocol: 2, maxViewers }),
        });
      } catch {
        throw new Error(t('present.connectFailed'));
      }
      if (!current()) throw new Error(t('present.cancelled'));
      if (!response.ok) throw new Error(t('present.roomFailed', { status: response.status }));
      const room = await response.json() as Room;
      if (typeof room?.roomId !== 'string' || typeof room.ownerToken !== 'string' || typeof room.code !== 'string') {
        throw new Error(t('present.roomFailed', { status: response.status }));
      }
      if (!current()) throw new Error(t('present.cancelled'));
      this.room = room;
      if (Number.isInteger(room.maxViewers) && room.maxViewers! > 0) this.maxViewers = room.maxViewers!;
      await this.connect(room, current);
      return this.state;
    } catch (error) {
      if (generation === this.generation) this.stop();
      throw error;
    }
  }

  private connect(room: Room, current: () => boolean): Promise<void> {
    const Socket = this.options.WebSocket ?? WebSocket;
    const address = `${this.baseAddress.replace(/^http/, 'ws')}/api/presentation/connect?room=${encodeURIComponent(room.roomId)}`;
    return new Promise<void>((resolve, reject) => {
      const socket = new Socket(address);
      socket.binaryType = 'arraybuffer';
      this.socket = socket;
      let settled = false;
      const settle = (error: Error | null) => {
        if (settled) return;
        settled = true;
        if (error) reject(error);
        else resolve();
      };
      const cancelled = () => {
        if (current()) return false;
        settle(new Error(t('present.cancelled')));
        return true;
      };
      socket.onopen = () => {
        if (cancelled()) return;
        this.send({ type: 'host', token: room.ownerToken, protocol: 2 });
      };
      socket.onerror = () => {
        if (!this.ready && !cancelled()) settle(new Error(t('present.connectFailed')));
      };
      socket.onclose = () => {
        if (cancelled()) return;
        if (!this.ready) {
          settle(new Error(t('present.disconnected')));
          return;
        }
        if (this.socket === socket && !this.stopped) {
          this.stop();
          this.options.onDisconnected();
        }
      };
      socket.onmessage = (event) => {
        if (cancelled() || typeof event.data !== 'string') return;
        let message: Record<string, unknown>;
        try {
          message = JSON.parse(event.data);
        } catch {
          return;
        }
        if (message === null || typeof message !== 'object') return;
        if (message.type === 'ready' && !this.ready) {
          this.ready = true;
          this.changed = true;
          this.frameTimer = setInterval(() => this.push(false), FRAME_INTERVAL_MS);
          settle(null);
          this.push(true);
          return;
        }
        this.onMessage(message);
      };
    });
  }

  private onMessage(message: Record<string, unknown>): void {
    switch (message.type) {
      case 'state': {
        if (typeof message.viewers === 'number' && Number.isInteger(message.viewers)) this.viewers = message.viewers;
        if (typeof message.maxViewers === 'number' && Number.isInteger(message.maxViewers)) this.maxViewers = message.maxViewers;
        this.gzipAllowed = message.gzip === true;
        this.paused = message.paused === true;
        this.freeView = message.freeView === true;
        this.locked = message.locked === true;
        this.options.onState(this.state);
        break;
      }
      case 'request':
        if (typeof message.viewerId === 'string') void this.admit(message.viewerId, message.publicKey);
        break;
      case 'left':
        this.batch = this.batch.filter((entry) => entry.viewerId !== message.viewerId);
        break;
      case 'refresh':
        this.push(true);
        break;
      case 'comment':
        if (typeof message.text === 'string') {
          const now = Date.now();
          this.options.onComment({
            id: typeof message.id === 'string' ? message.id : String(now),
            text: message.text,
            author: typeof message.author === 'string' && message.author ? message.author : t('present.viewer'),
            danmaku: message.danmaku !== false,
            ts: typeof message.ts === 'number' ? message.ts : now,
            fromHost: message.fromHost === true,
          });
        }
        break;
      default:
        break;
    }
  }

  private async admit(viewerId: string, publicKey: unknown): Promise<void> {
    const generation = this.generation;
    try {
      if (typeof publicKey !== 'string' || !this.identity || !this.roomKey || !this.room) throw new Error('Unusable viewer key');
      const roomId = this.room.roomId;
      const pairing = await pairingKey(this.identity.privateKey, publicKey, roomId, viewerId);
      const box = await keyBox(this.roomKey, pairing, roomId, viewerId);
      if (generation !== this.generation || this.stopped) return;
      this.batch.push({ viewerId, keyBox: box });
      if (this.batchTimer === null) this.batchTimer = setTimeout(() => this.flushBatch(), ADMISSION_INTERVAL_MS);
    } catch {
      if (generation === this.generation) this.send({ type: 'reject', viewerId });
    }
  }

  private flushBatch(): void {
    this.batchTimer = null;
    const entries = this.batch.splice(0, ADMISSION_BATCH);
    if (entries.length > 0) this.send({ type: 'acceptBatch', entries });
    if (this.batch.length > 0) this.batchTimer = setTimeout(() => this.flushBatch(), ADMISSION_INTERVAL_MS);
  }

  /** Something on the canvas changed; the next tick sends it. */
  notifyChanged(): void {
    this.changed = true;
  }

  setPaused(paused: boolean): void {
    if (this.stopped) return;
    this.paused = paused;
    this.send({ type: 'pause', value: paused });
    if (!paused) this.push(true);
  }

  setFreeView(value: boolean): void {
    this.freeView = value;
    this.send({ type: 'free', value });
  }

  setLocked(value: boolean): void {
    this.locked = value;
    this.send({ type: 'lock', value });
  }

  sendComment(text: string, danmaku = true): void {
    const cut = [...text.trim()].slice(0, COMMENT_CHARACTERS).join('');
    if (!cut) return;
    this.send({ type: 'comment', text: cut, danmaku, author: t('present.host') });
  }

  stop(): void {
    if (this.stopped) return;
    this.stopped = true;
    this.generation += 1;
    this.batch = [];
    if (this.batchTimer !== null) clearTimeout(this.batchTimer);
    this.batchTimer = null;
    if (this.frameTimer !== null) clearInterval(this.frameTimer);
    this.frameTimer = null;
    this.send({ type: 'end' });
    const socket = this.socket;
    this.socket = null;
    if (socket) {
      socket.onclose = null;
      socket.onmessage = null;
      socket.onerror = null;
      try {
        socket.close();
      } catch {
        // Already closed.
      }
    }
    this.room = null;
    this.roomKey = null;
    this.identity = null;
    this.ready = false;
  }

  private send(message: Record<string, unknown>): void {
    if (this.socket?.readyState === 1) this.socket.send(JSON.stringify(message));
  }

  /** Pushes a frame when one is due; with `reset`, the next frame is a whole scene. Resolves when this push is over. */
  push(reset: boolean): Promise<void> {
    if (reset) this.needsReset = true;
    if (this.stopped || !this.ready || this.paused || this.busy || !(this.needsReset || this.changed)) return this.pushing;
    const resetNow = this.needsReset;
    this.needsReset = false;
    this.changed = false;
    this.busy = true;
    const generation = this.generation;
    this.pushing = this.pushing.then(() => this.pushFrame(resetNow, generation)).catch((error) => {
      this.needsReset = true;
      if (generation === this.generation) this.options.onFrameError?.(error);
    }).finally(() => {
      if (generation === this.generation) this.busy = false;
    });
    return this.pushing;
  }

  private async pushFrame(reset: boolean, generation: number): Promise<void> {
    const live = () => generation === this.generation && !this.stopped;
    const snapshot = await this.options.snapshot();
    if (!live()) return;
    const json = await this.differ.next(snapshot, this.sequence + 1, reset);
    if (!live() || json === null) return;
    const packet = await packFrame(json, this.gzipAllowed);
    if (!live()) return;
    if (packet.length > PACKET_LIMIT) throw new SceneError('Scene too large');
    this.sequence += 1;
    const sequence = this.sequence;
    const sealed = await seal(this.roomKey!, packet, frameData(this.room!.roomId, sequence));
    if (!live()) return;
    const chunks = chunkFrame(sequence, sealed);
    for (let i = 0; i < chunks.length; i++) {
      const socket = this.socket;
      if (!live() || !socket || socket.readyState !== 1) return;
      if (this.paused || socket.bufferedAmount > SEND_BUFFER_LIMIT) {
        this.needsReset = true;
        return;
      }
      socket.send(chunks[i]);
      if ((i + 1) % PACE_EVERY === 0 && i + 1 < chunks.length) await sleep(PACE_MS);
    }
  }
}
