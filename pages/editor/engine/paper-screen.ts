import { isOlderPaper, type Appearance } from '../document/papers';
import { GRID_STEP, type View } from './view-math';
import { olderPaperTile, paperBaseColor, textureTile } from './paper-painter';
import { isTexturedPaper } from './texture-tiles';

// The paper behind the canvas on screen: CSS backgrounds on the paper element
// that follow the view. Textures reuse the bitmap painter's tiles, so screen
// and exports share one grain.

const urls = new Map<string, string>();

function tileUrl(key: string, tile: OffscreenCanvas): string {
  let url = urls.get(key);
  if (!url) {
    const canvas = document.createElement('canvas');
    canvas.width = tile.width;
    canvas.height = tile.height;
    canvas.getContext('2d')!.drawImage(tile, 0, 0);
    url = canvas.toDataURL('image/png');
    urls.set(key, url);
  }
  return url;
}

interface Layer { image: string; size: string; position: string; repeat?: string }

const lines = (color: string, width: number) => [
  `linear-gradient(to right, ${color} ${width}px, transparent ${width}px)`,
  `linear-gradient(to bottom, ${color} ${width}px, transparent ${width}px)`,
];

const SCREEN: Record<string, Record<Appearance, { base: string; dots?: string; line?: string; minor?: string; major?: string; light?: string }>> = {
  paper: { light: { base: '#fbfbfc', dots: 'rgba(24, 24, 27, .135)' }, dark: { base: '#121214', dots: 'rgba(245, 245, 247, .125)' } },
  grid: { light: { base: '#fbfbfc', line: 'rgba(24, 24, 27, .045)' }, dark: { base: '#121214', line: 'rgba(245, 245, 247, .048)' } },
  white: { light: { base: '#ffffff' }, dark: { base: '#0e0e10' } },
  watercolor: { light: { base: '#f6f1e7', light: 'rgba(255, 255, 255, .55)' }, dark: { base: '#1e1c1a' } },
  linen: { light: { base: '#efe9dc', line: 'rgba(120, 104, 82, .045)', light: 'rgba(255, 255, 255, .4)' }, dark: { base: '#211e1a', line: 'rgba(235, 224, 204, .045)' } },
  kraft: { light: { base: '#e4d5be', light: 'rgba(255, 245, 225, .35)' }, dark: { base: '#292119' } },
  engineering: {
    light: { base: '#f4efe0', minor: 'rgba(65, 118, 96, .085)', major: 'rgba(54, 106, 84, .2)' },
    dark: { base: '#141e1a', minor: 'rgba(116, 204, 166, .08)', major: 'rgba(116, 204, 166, .2)' },
  },
  blueprint: {
    light: { base: '#13314f', minor: 'rgba(130, 194, 255, .1)', major: 'rgba(170, 218, 255, .24)', light: 'rgba(90, 160, 230, .25)' },
    dark: { base: '#0c2036', minor: 'rgba(120, 186, 255, .08)', major: 'rgba(155, 208, 255, .2)' },
  },
  slate: { light: { base: '#1c2023' }, dark: { base: '#131619' } },
};

/** Background layers of the paper element for this paper, appearance and view. */
export function screenPaperLayers(paper: string, appearance: Appearance, view: View): { color: string; layers: Layer[] } {
  const step = GRID_STEP * view.zoom;
  const at = (dx: number, dy: number) => `${view.x + dx}px ${view.y + dy}px`;
  if (isOlderPaper(paper)) {
    const tile = olderPaperTile(paper, appearance);
    const rows = tile.height / tile.width;
    return { color: paperBaseColor(paper, appearance), layers: [{ image: `url(${tileUrl(`older/${paper}/${appearance}`, tile)})`, size: `${step}px ${step * rows}px`, position: at(0, 0) }] };
  }
  const spec = (SCREEN[paper] ?? SCREEN.white)[appearance];
  const layers: Layer[] = [];
  if (spec.dots) {
    const half = step / 2;
    layers.push({ image: `radial-gradient(circle, ${spec.dots} 0.85px, transparent 1.35px)`, size: `${half}px ${half}px`, position: at(-half / 2, -half / 2) });
  }
  if (spec.major) for (const image of lines(spec.major, 1)) layers.push({ image, size: `${4 * step}px ${4 * step}px`, position: at(0, 0) });
  if (spec.minor) for (const image of lines(spec.minor, 1)) layers.push({ image, size: `${step}px ${step}px`, position: at(0, 0) });
  if (spec.line && paper === 'grid') for (const image of lines(spec.line, 1)) layers.push({ image, size: `${step}px ${step}px`, position: at(0, 0) });
  if (spec.line && paper === 'linen') for (const image of lines(spec.line, 1)) layers.push({ image, size: '4px 4px', position: at(0, 0) });
  if (spec.light) layers.push({ image: `radial-gradient(ellipse at 30% 20%, ${spec.light}, transparent 70%)`, size: '100% 100%', position: '0 0', repeat: 'no-repeat' });
  if (isTexturedPaper(paper)) {
    layers.push({ image: `url(${tileUrl(`texture/${paper}/${appearance}`, textureTile(paper, appearance))})`, size: '160px 160px', position: at(0, 0) });
  }
  return { color: spec.base, layers };
}

export function applyScreenPaper(element: HTMLElement, paper: string, appearance: Appearance, view: View): void {
  const { color, layers } = screenPaperLayers(paper, appearance, view);
  element.dataset.paper = paper;
  element.dataset.appearance = appearance;
  const style = element.style;
  style.backgroundColor = color;
  style.backgroundImage = layers.map((l) => l.image).join(', ') || 'none';
  style.backgroundSize = layers.map((l) => l.size).join(', ');
  style.backgroundPosition = layers.map((l) => l.position).join(', ');
  style.backgroundRepeat = layers.map((l) => l.repeat ?? 'repeat').join(', ');
  const step = GRID_STEP * view.zoom;
  style.setProperty('--paper-x', `${view.x}px`);
  style.setProperty('--paper-y', `${view.y}px`);
  style.setProperty('--paper-step', `${step}px`);
  style.setProperty('--paper-half-x', `${view.x - step / 2}px`);
  style.setProperty('--paper-half-y', `${view.y - step / 2}px`);
}
