import { resolvePaperName } from './papers';
import type { DrawingDocument } from './writer';

export function newDocumentId(): string {
  return crypto.randomUUID();
}

/** An empty drawing on the named paper (plain paper when the name is unknown). */
export function newDocument(background: string): DrawingDocument {
  return {
    version: 4, json: { version: '7.4.0', objects: [] },
    background: resolvePaperName(background) ?? 'paper', updatedAt: Date.now(),
  };
}
