import { isIdentity, newIdentity } from '../document/identity';

type Rec = Record<string, unknown>;

export const PASTE_STEP = 20;

/** The page-wide internal clipboard: records plus a paste offset that grows. */
export class Clipboard {
  private records: Rec[] = [];
  private offset = 0;

  get hasContent(): boolean { return this.records.length > 0; }

  set(records: Rec[]): void {
    this.records = structuredClone(records);
    this.offset = 0;
  }

  /** The next paste: fresh copies of the records and how far to move them. */
  nextPaste(): { records: Rec[]; offset: number } | null {
    if (!this.hasContent) return null;
    this.offset += PASTE_STEP;
    return { records: structuredClone(this.records), offset: this.offset };
  }
}

function visit(record: Rec, fn: (r: Rec) => void): void {
  fn(record);
  if (Array.isArray(record.objects)) for (const child of record.objects) visit(child as Rec, fn);
  if (record.clipPath && typeof record.clipPath === 'object') visit(record.clipPath as Rec, fn);
}

/**
 * Gives every copied record a fresh identity and keeps references inside the
 * copy pointing at the copies (connector ends, connector labels, topic
 * parents); references to objects outside the copy are dropped so a copy
 * never binds to or parents under the original.
 */
export function reidentifyRecords(records: Rec[]): void {
  const renamed = new Map<string, string>();
  for (const record of records) {
    visit(record, (r) => {
      const fresh = newIdentity();
      if (isIdentity(r.driftpadId)) renamed.set(r.driftpadId, fresh);
      r.driftpadId = fresh;
    });
  }
  for (const record of records) {
    visit(record, (r) => {
      const connection = r.driftpadConnection as Rec | undefined;
      if (connection && typeof connection === 'object') {
        for (const end of [connection.start, connection.end] as (Rec | undefined)[]) {
          if (!end || typeof end.nodeId !== 'string') continue;
          const target = renamed.get(end.nodeId);
          if (target) end.nodeId = target;
          else { delete end.nodeId; delete end.anchor; }
        }
      }
      if (typeof r.driftpadConnectionLabel === 'string') {
        r.driftpadConnectionLabel = renamed.get(r.driftpadConnectionLabel) ?? r.driftpadConnectionLabel;
      }
      const topic = r.driftpadMindTopic as Rec | undefined;
      if (topic && typeof topic === 'object' && typeof topic.parentId === 'string') {
        topic.parentId = renamed.get(topic.parentId) ?? null;
      }
    });
  }
}
