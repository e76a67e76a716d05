export const PAPER_NAMES = [
  'paper', 'grid', 'white', 'watercolor', 'linen', 'kraft', 'engineering', 'blueprint', 'slate',
] as const;
export const OLDER_PAPER_NAMES = ['notebook', 'crosshair', 'manuscript'] as const;

export type CurrentPaper = (typeof PAPER_NAMES)[number];
export type OlderPaper = (typeof OLDER_PAPER_NAMES)[number];
export type PaperName = CurrentPaper | OlderPaper;
export type Appearance = 'light' | 'dark';

const RETIRED: Record<string, PaperName> = { lined: 'paper', cross: 'engineering', isometric: 'grid' };

export function isPaperName(value: unknown): value is PaperName {
  return typeof value === 'string'
    && ((PAPER_NAMES as readonly string[]).includes(value) || (OLDER_PAPER_NAMES as readonly string[]).includes(value));
}

export function isOlderPaper(value: string): value is OlderPaper {
  return (OLDER_PAPER_NAMES as readonly string[]).includes(value);
}

/** The paper a stored name stands for, or null when it names none. */
export function resolvePaperName(value: unknown): PaperName | null {
  if (typeof value !== 'string') return null;
  const name = Object.hasOwn(RETIRED, value) ? RETIRED[value] : value;
  return isPaperName(name) ? name : null;
}
