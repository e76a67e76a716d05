/** A JSON object as read from outside: any keys, values unchecked. */
export type Rec = Record<string, unknown>;

/** A JSON object, not an array or null. */
export const isRecord = (v: unknown): v is Rec => !!v && typeof v === 'object' && !Array.isArray(v);
