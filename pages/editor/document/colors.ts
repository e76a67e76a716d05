import type { Appearance } from './papers';

export const COLOR_TOKENS = [
  'ink', 'sage', 'ocean', 'amber', 'coral', 'iris', 'teal', 'indigo', 'rose', 'moss', 'ochre', 'graphite',
] as const;
export type ColorToken = (typeof COLOR_TOKENS)[number];
export type PaletteName = 'light' | 'kraft' | 'dark' | 'blueprint';

export interface Palette {
  readonly colors: Readonly<Record<ColorToken, string>>;
  /** What a fill token is mixed against. */
  readonly base: string;
}

function palette(values: string[], base: string): Palette {
  const colors = Object.fromEntries(COLOR_TOKENS.map((token, i) => [token, values[i]])) as Record<ColorToken, string>;
  return { colors, base };
}

export const PALETTES: Readonly<Record<PaletteName, Palette>> = {
  light: palette(['#252c2a', '#4d735c', '#4f84a0', '#c77c42', '#b85d5b', '#7e70a3', '#16776e', '#495aab', '#a33f75', '#657328', '#976d18', '#5f6570'], '#ffffff'),
  kraft: palette(['#2a2018', '#3d634b', '#3b6d8a', '#a85d24', '#a84442', '#69588f', '#12645a', '#434e92', '#91315e', '#4b591d', '#825b12', '#56534f'], '#e8d2ae'),
  dark: palette(['#f1efe9', '#7ec49b', '#7cc4e4', '#f0b36e', '#ef8b88', '#b8a9e3', '#65d0c0', '#a8b3ff', '#f59fc8', '#b4cd76', '#e2c36a', '#b3bac6'], '#1c2023'),
  blueprint: palette(['#f5f9ff', '#86e0b8', '#7fd0ff', '#ffd17a', '#ff9690', '#c7b8ff', '#78e8d6', '#afbfff', '#ffabd7', '#c6e58d', '#f2db83', '#c3d1e1'], '#13314f'),
};

export interface ColorContext {
  appearance: Appearance;
  background: string;
}

export function paletteName({ appearance, background }: ColorContext): PaletteName {
  if (background === 'blueprint') return 'blueprint';
  if (appearance === 'dark' || background === 'slate') return 'dark';
  if (background === 'kraft') return 'kraft';
  return 'light';
}

export function paletteFor(context: ColorContext): Palette {
  return PALETTES[paletteName(context)];
}

export function isColorToken(value: unknown): value is ColorToken {
  return typeof value === 'string' && (COLOR_TOKENS as readonly string[]).includes(value);
}

export function tokenColor(token: ColorToken, context: ColorContext): string {
  return paletteFor(context).colors[token];
}

function channels(hex: string): [number, number, number] {
  const n = Number.parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

/** A fill token mixed against the palette base; strength 1 (or absent) is the token itself. */
export function mixedFill(token: ColorToken, strength: number | undefined, context: ColorContext): string {
  const { colors, base } = paletteFor(context);
  const color = colors[token];
  if (strength === undefined || !Number.isFinite(strength) || strength >= 1) return color;
  const s = Math.max(0, strength);
  const from = channels(base);
  const to = channels(color);
  return '#' + from.map((b, i) => Math.round(b + (to[i] - b) * s).toString(16).padStart(2, '0')).join('');
}
