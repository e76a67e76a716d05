import { AudienceStage } from '../shared/present/audience-stage';
import { frameData, newIdentity, openKeyBox, pairingKey, publicKeyText, unseal } from '../shared/public-show/crypto';
import { ChunkAssembler, unpackFrame } from '../shared/public-show/packet';
import type { PublicFrame } from '../shared/public-show/public-scene';
import { PublicSceneState, sceneUpdateOf } from '../shared/public-show/scene-state';

// The public viewer page the relay serves at /live/#CODE: joins the room, pairs
// with the presenter, and shows the frames only this page can open.

const message = document.getElementById('center-msg')!;
const badge = document.getElementById('badge')!;
const bar = document.getElementById('comment-bar') as HTMLFormElement;
const flight = document.getElementById('danmaku-stage')!;

const REASONS: Record<string, string> = {
  notFound: 'This presentation does not exist or has ended.',
  ended: 'The presentation has ended.',
  expired: 'The presentation has ended.',
  shutdown: 'The relay service is restarting. Reload the page in a moment.',
  locked: 'The presenter has locked the room.',
  full: 'The room is full.',
  rejected: 'The presenter could not admit you.',
  notStarted: 'The presentation has not started yet. Reload the page in a moment.',
  protocol: 'The connection broke off.',
  slow: 'The connection was too slow.',
};

function say(text: string | null, tone: 'info' | 'error' = 'info'): void {
  message.hidden = text === null;
  message.textContent = text ?? '';
  message.dataset.tone = tone;
}

const code = decodeURIComponent(location.hash.replace(/^#/, '')).replace(/-/g, '').trim();
const state = new PublicSceneState();
const assembler = new ChunkAssembler();
let revision = 0;
let freeView = false;
const look = { zoom: 1, dx: 0, dy: 0 };
let socket: WebSocket | null = null;
let room: { viewerId: string; roomId: string; key: CryptoKey | null; pairing: Promise<CryptoKey> } | null = null;
let frames: Promise<void> = Promise.resolve();

const stage = new AudienceStage(document.body, {
  resync: () => send({ type: 'resync' }),
  applied: () => {
    if (message.dataset.tone !== 'error') say(null);
  },
});
const preview = document.createElement('img');
preview.id = 'live-preview';
preview.alt = '';
stage.stage.append(preview);

function send(value: Record<string, unknown>): void {
  if (socket?.readyState === WebSocket.OPEN) socket.send(JSON.stringify(value));
}

function show(): void {
  const scene = state.resolved();
  if (!scene) return;
  revision += 1;
  stage.receive(sceneUpdateOf(scene, revision, freeView ? look : { zoom: 1, dx: 0, dy: 0 }));
  if (scene.preview) preview.src = scene.preview;
  else preview.removeAttribute('src');
}

async function openFrame(sequence: number, sealed: Uint8Array): Promise<void> {
  if (!room?.key) return;
  let packet: Uint8Array;
  try {
    packet = await unseal(room.key, sealed, frameData(room.roomId, sequence));
  } catch {
    say('A frame failed its integrity check: it was changed on the way and was not shown.', 'error');
    send({ type: 'resync' });
    return;
  }
  try {
    state.apply(JSON.parse(await unpackFrame(packet)) as PublicFrame);
  } catch {
    send({ type: 'resync' });
    return;
  }
  if (message.dataset.tone === 'error') say(null);
  show();
}

function fly(text: string, author: string): void {
  const line = document.createElement('span');
  line.textContent = author ? `${author}: ${text}` : text;
  line.style.top = `${8 + Math.random() * 60}%`;
  flight.append(line);
  line.addEventListener('animationend', () => line.remove());
}

function onText(raw: string): void {
  let m: Record<string, unknown>;
  try {
    m = JSON.parse(raw);
  } catch {
    return;
  }
  switch (m.type) {
    case 'waiting': {
      if (typeof m.viewerId !== 'string' || typeof m.roomId !== 'string' || typeof m.hostKey !== 'string') return;
      const { viewerId, roomId, hostKey } = m;
      room = { viewerId, roomId, key: null, pairing: identity.then((pair) => pairingKey(pair.privateKey, hostKey, roomId, viewerId)) };
      room.pairing.catch(() => say('The presenter’s key is not usable.', 'error'));
      say('Waiting for the presenter to let you in…');
      break;
    }
    case 'admitted':
      if (!room || typeof m.keyBox !== 'string') return;
      void room.pairing.then((pairing) => openKeyBox(m.keyBox as string, pairing, room!.roomId, room!.viewerId)).then((key) => {
        room!.key = key;
        bar.hidden = false;
        say('Waiting for the picture…');
      }, () => say('The room key could not be opened.', 'error'));
      break;
    case 'state':
      badge.hidden = false;
      badge.textContent = `${m.viewers === 1 ? '1 viewer' : `${Number(m.viewers) || 0} viewers`}${m.paused === true ? ' · paused' : ''}`;
      if (freeView !== (m.freeView === true)) {
        freeView = m.freeView === true;
        Object.assign(look, { zoom: 1, dx: 0, dy: 0 });
        show();
      }
      break;
    case 'comment':
      if (typeof m.text === 'string' && m.danmaku !== false) fly(m.text, typeof m.author === 'string' ? m.author : '');
      break;
    case 'closed':
      say(REASONS[String(m.reason)] ?? REASONS.protocol, 'error');
      bar.hidden = true;
      break;
    default:
      break;
  }
}

const identity = newIdentity();

function connect(): void {
  if (!/^[A-Za-z0-9]{4,32}$/.test(code)) {
    say('This link has no room code.', 'error');
    return;
  }
  const address = `${location.origin.replace(/^http/, 'ws')}/api/presentation/connect?code=${encodeURIComponent(code)}`;
  socket = new WebSocket(address);
  socket.binaryType = 'arraybuffer';
  socket.onopen = async () => send({ type: 'join', publicKey: await publicKeyText(await identity) });
  socket.onmessage = (event) => {
    if (typeof event.data === 'string') {
      onText(event.data);
      return;
    }
    const frame = assembler.add(event.data as ArrayBuffer);
    if (frame) frames = frames.then(() => openFrame(frame.sequence, frame.sealed));
  };
  let opened = false;
  socket.addEventListener('open', () => { opened = true; });
  socket.onclose = () => {
    bar.hidden = true;
    // Refused before opening: the room is unknown, or this address joined too often.
    if (!opened) say('This presentation could not be reached: the link may be wrong or the presentation over. Try again in a moment.', 'error');
    else if (message.dataset.tone !== 'error') say(REASONS.protocol, 'error');
  };
}

bar.addEventListener('submit', (event) => {
  event.preventDefault();
  const input = document.getElementById('comment-text') as HTMLInputElement;
  const text = input.value.trim();
  if (!text) return;
  const author = (document.getElementById('comment-name') as HTMLInputElement).value.trim();
  send({ type: 'comment', text, danmaku: true, ...(author ? { author } : {}) });
  input.value = '';
});

// Free view: the viewer zooms with the wheel and pans by dragging, when the presenter allows it.
window.addEventListener('wheel', (event) => {
  if (!freeView) return;
  event.preventDefault();
  look.zoom = Math.min(8, Math.max(0.25, look.zoom * Math.exp(-event.deltaY / 400)));
  show();
}, { passive: false });
let drag: { x: number; y: number } | null = null;
window.addEventListener('pointerdown', (event) => {
  if (freeView && !(event.target as Element).closest('form')) drag = { x: event.clientX, y: event.clientY };
});
window.addEventListener('pointermove', (event) => {
  if (!drag) return;
  look.dx += event.clientX - drag.x;
  look.dy += event.clientY - drag.y;
  drag = { x: event.clientX, y: event.clientY };
  show();
});
window.addEventListener('pointerup', () => { drag = null; });

Object.assign(window, { __quillmarkLive: { stage, state } });
connect();
document.documentElement.dataset.booted = 'true';
