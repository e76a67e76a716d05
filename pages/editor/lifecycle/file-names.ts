// Naming and binding rules for drawings moving between the editor and disk.

/** The last element of a path in either separator style. */
export function fileName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

/** The name the save dialog suggests: the display name as a .quillmark file. */
export function suggestedFileName(name: string): string {
  return `${name.replace(/\.(json|quillmark|driftpad)$/i, '')}.quillmark`;
}

export function isBindableName(path: string): boolean {
  return /\.(quillmark|driftpad)$/i.test(path);
}

/** Only version 4 drawings in our own extensions bind to their file; the rest open as copies. */
export function bindsToFile(path: string, doc: unknown): boolean {
  return isBindableName(path) && !!doc && typeof doc === 'object' && (doc as { version?: unknown }).version === 4;
}

export type DroppedKind = 'drawing' | 'image' | 'other';

export function droppedKind(path: string): DroppedKind {
  if (/\.(quillmark|driftpad|json)$/i.test(path)) return 'drawing';
  if (/\.(png|jpe?g|webp)$/i.test(path)) return 'image';
  return 'other';
}

/** Decodes a base64 data URL into a File named after the dropped file. */
export function dataUrlToFile(dataUrl: string, name: string): File {
  const match = /^data:([^;,]+)(;base64)?,(.*)$/s.exec(dataUrl);
  if (!match) throw new Error('Invalid image data');
  const [, mime, base64, payload] = match;
  let bytes: Uint8Array;
  if (base64) {
    const binary = atob(payload);
    bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  } else {
    bytes = new TextEncoder().encode(decodeURIComponent(payload));
  }
  return new File([bytes as BlobPart], name, { type: mime });
}
