// The one recovery draft the host keeps: the display name and the document text.

export interface RecoveryDraft {
  name: string;
  text: string;
}

export function encodeDraft(draft: RecoveryDraft): string {
  return JSON.stringify({ name: draft.name, text: draft.text });
}

/** Null for an empty or unreadable draft, which is then not offered. */
export function decodeDraft(stored: string | null | undefined): RecoveryDraft | null {
  if (!stored) return null;
  try {
    const record = JSON.parse(stored) as Partial<RecoveryDraft>;
    if (typeof record?.text !== 'string') return null;
    return { name: typeof record.name === 'string' && record.name ? record.name : '', text: record.text };
  } catch {
    return null;
  }
}
