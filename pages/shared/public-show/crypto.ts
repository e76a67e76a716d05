// The end-to-end encryption of a public show, the same on the presenter's and the
// viewers' side: the relay between them sees public keys, key boxes and ciphertext.

/** HKDF info and salt prefix of the per-viewer pairing key. */
export const PAIRING_LABEL = 'quillmark-pair-v1';
/** Additional-data prefix of every frame. */
export const FRAME_LABEL = 'quillmark-frame-v1';

const IV_BYTES = 12;
const PUBLIC_KEY_PATTERN = /^[A-Za-z0-9_-]{1,2048}$/;
const encoder = new TextEncoder();

export function toBase64Url(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

export function fromBase64Url(text: string): Uint8Array {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) throw new Error('Not base64url');
  const padded = text.replace(/-/g, '+').replace(/_/g, '/') + '='.repeat((4 - (text.length % 4)) % 4);
  const binary = atob(padded);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export const pairingSalt = (roomId: string, viewerId: string) => `${PAIRING_LABEL}:${roomId}:${viewerId}`;
export const frameData = (roomId: string, sequence: number) => `${FRAME_LABEL}:${roomId}:${sequence}`;

/** A fresh ECDH P-256 key pair; only its public half ever leaves the page. */
export function newIdentity(): Promise<CryptoKeyPair> {
  return crypto.subtle.generateKey({ name: 'ECDH', namedCurve: 'P-256' }, false, ['deriveBits']);
}

/** The raw uncompressed point, base64url without padding. */
export async function publicKeyText(identity: CryptoKeyPair): Promise<string> {
  return toBase64Url(new Uint8Array(await crypto.subtle.exportKey('raw', identity.publicKey)));
}

export function newRoomKey(): Promise<CryptoKey> {
  return crypto.subtle.generateKey({ name: 'AES-GCM', length: 256 }, true, ['encrypt', 'decrypt']);
}

/** ECDH with the peer's public key, then HKDF-SHA-256 into an AES-GCM key bound to the room and viewer. */
export async function pairingKey(privateKey: CryptoKey, peerPublicKey: string, roomId: string, viewerId: string): Promise<CryptoKey> {
  if (!PUBLIC_KEY_PATTERN.test(peerPublicKey)) throw new Error('Unusable public key');
  const peer = await crypto.subtle.importKey('raw', fromBase64Url(peerPublicKey) as BufferSource, { name: 'ECDH', namedCurve: 'P-256' }, false, []);
  const shared = await crypto.subtle.deriveBits({ name: 'ECDH', public: peer }, privateKey, 256);
  const material = await crypto.subtle.importKey('raw', shared, 'HKDF', false, ['deriveKey']);
  return crypto.subtle.deriveKey(
    { name: 'HKDF', hash: 'SHA-256', info: encoder.encode(PAIRING_LABEL), salt: encoder.encode(pairingSalt(roomId, viewerId)) },
    material, { name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt'],
  );
}

/** IV, then ciphertext and tag. */
export async function seal(key: CryptoKey, plain: Uint8Array, additionalData: string): Promise<Uint8Array> {
  const iv = crypto.getRandomValues(new Uint8Array(IV_BYTES));
  const sealed = new Uint8Array(await crypto.subtle.encrypt(
    { name: 'AES-GCM', iv, additionalData: encoder.encode(additionalData), tagLength: 128 }, key, plain as BufferSource,
  ));
  const out = new Uint8Array(IV_BYTES + sealed.length);
  out.set(iv);
  out.set(sealed, IV_BYTES);
  return out;
}

/** Rejects when the bytes were changed on the way or belong to another room or frame. */
export async function unseal(key: CryptoKey, sealed: Uint8Array, additionalData: string): Promise<Uint8Array> {
  if (sealed.length < IV_BYTES + 16) throw new Error('Truncated ciphertext');
  return new Uint8Array(await crypto.subtle.decrypt(
    { name: 'AES-GCM', iv: sealed.subarray(0, IV_BYTES) as BufferSource, additionalData: encoder.encode(additionalData), tagLength: 128 },
    key, sealed.subarray(IV_BYTES) as BufferSource,
  ));
}

/** The room key sealed for one viewer. */
export async function keyBox(roomKey: CryptoKey, pairing: CryptoKey, roomId: string, viewerId: string): Promise<string> {
  const raw = new Uint8Array(await crypto.subtle.exportKey('raw', roomKey));
  return toBase64Url(await seal(pairing, raw, pairingSalt(roomId, viewerId)));
}

export async function openKeyBox(box: string, pairing: CryptoKey, roomId: string, viewerId: string): Promise<CryptoKey> {
  const raw = await unseal(pairing, fromBase64Url(box), pairingSalt(roomId, viewerId));
  return crypto.subtle.importKey('raw', raw as BufferSource, { name: 'AES-GCM' }, false, ['decrypt']);
}
