import type { ColorToken } from '../document/colors';

const WAVES: readonly [ColorToken, number, number][] = [['ink', 4, 1], ['amber', 18, 0.4], ['graphite', 5, 0.8], ['ocean', 22, 0.35], ['iris', 7, 1]];

/** A schematic of the shipped sample drawing (its layout in scene units), drawn with the preview's palette. */
export function SAMPLE_PREVIEW(color: (token: ColorToken) => string): string {
  const parts: string[] = [
    `<rect x="0" y="4" width="380" height="40" rx="20" fill="${color('ink')}"/>`,
    `<rect x="0" y="64" width="560" height="14" rx="7" fill="${color('graphite')}" opacity="0.6"/>`,
  ];
  WAVES.forEach(([token, width, opacity], i) => {
    const y = 164 + i * 74;
    let d = `M130 ${y}`;
    for (let s = 1; s <= 24; s += 1) d += `L${130 + (430 * s) / 24} ${Math.round(y + 22 * Math.sin((s / 24) * Math.PI * 3))}`;
    parts.push(`<rect x="0" y="${y - 8}" width="86" height="16" rx="8" fill="${color(token)}"/>`);
    parts.push(`<path d="${d}" fill="none" stroke="${color(token)}" stroke-width="${width}" stroke-linecap="round" stroke-linejoin="round" opacity="${opacity}"/>`);
  });
  const box = (x: number, y: number, w: number, h: number, token: ColorToken, shape = 'rect') => (shape === 'diamond'
    ? `<polygon points="${x + w / 2},${y} ${x + w},${y + h / 2} ${x + w / 2},${y + h} ${x},${y + h / 2}" fill="none" stroke="${color(token)}" stroke-width="5"/>`
    : `<rect x="${x}" y="${y}" width="${w}" height="${h}" rx="${shape === 'ellipse' ? h / 2 : 12}" fill="none" stroke="${color(token)}" stroke-width="5"/>`);
  parts.push(
    `<path d="M812 177H862M1012 177H1080M1160 228V300" stroke="${color('graphite')}" stroke-width="4" fill="none"/>`,
    box(680, 150, 132, 54, 'teal', 'ellipse'), box(862, 145, 150, 64, 'indigo'), box(1080, 128, 160, 100, 'ochre', 'diamond'), box(1085, 300, 150, 60, 'indigo'),
    `<path d="M848 484C884 484 884 415 920 415M848 484H920M848 484C884 484 884 553 920 553" stroke="${color('sage')}" stroke-width="5" fill="none"/>`,
    box(680, 455, 168, 58, 'teal'), box(920, 391, 146, 48, 'sage'), box(920, 460, 146, 48, 'sage'), box(920, 529, 146, 48, 'sage'),
    box(0, 534, 112, 84, 'coral'), `<ellipse cx="198" cy="576" rx="58" ry="42" fill="none" stroke="${color('sage')}" stroke-width="5"/>`,
    box(410, 534, 96, 84, 'iris', 'diamond'),
  );
  return `<g transform="translate(20 25) scale(0.23)">${parts.join('')}</g>`;
}
