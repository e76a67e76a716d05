/** "#rgb" / "#rrggbb" (any case) to channels; anything else is black. */
export function hexToRgb(color: string): [number, number, number] {
  let hex = color.trim().replace(/^#/, '');
  if (/^[0-9a-f]{3}$/i.test(hex)) hex = hex.replace(/./g, (c) => c + c);
  if (!/^[0-9a-f]{6}([0-9a-f]{2})?$/i.test(hex)) return [0, 0, 0];
  return [parseInt(hex.slice(0, 2), 16), parseInt(hex.slice(2, 4), 16), parseInt(hex.slice(4, 6), 16)];
}

/** The colour with an alpha, as eight-digit lowercase hex. */
export function withAlpha(color: string, alpha: number): string {
  const [r, g, b] = hexToRgb(color);
  const a = Math.round(Math.min(1, Math.max(0, alpha)) * 255);
  return '#' + [r, g, b, a].map((v) => v.toString(16).padStart(2, '0')).join('');
}
