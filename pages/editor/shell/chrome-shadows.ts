/**
 * The floating chrome's shadows, drawn once into images. Painted on the CPU,
 * a blurred box shadow over the canvas is blurred again on every frame the
 * canvas below changes: about 20 ms of each pan frame here for the dock and
 * the corner. Each chrome element's own computed shadow is drawn with the
 * same Gaussian (a canvas shadow blur equals a CSS blur radius) into an image
 * shown behind it, and drawn again when the element's size or theme changes.
 */

interface Shadow { color: string; x: number; y: number; blur: number; spread: number }

const BAKED = 'shadow-baked';

/** Reads a computed `box-shadow` list ("rgba(…) 0px 10px 30px 0px, …"); null for inset shadows or none. */
export function parseBoxShadows(value: string): Shadow[] | null {
  if (!value || value === 'none' || value.includes('inset')) return null;
  const shadows: Shadow[] = [];
  for (const part of value.split(/,(?![^(]*\))/)) {
    const color = /(rgba?|hsla?)\([^)]*\)|#[0-9a-f]+|\b[a-z]+\b/i.exec(part)?.[0];
    const lengths = part.replace(color ?? '', '').trim().split(/\s+/).map((v) => parseFloat(v));
    if (!color || lengths.length < 2 || lengths.some((n) => Number.isNaN(n))) return null;
    const [x, y, blur = 0, spread = 0] = lengths;
    shadows.push({ color, x, y, blur, spread });
  }
  return shadows;
}

function roundedRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number): void {
  ctx.beginPath();
  ctx.roundRect(x, y, w, h, Math.max(0, Math.min(r, w / 2, h / 2)));
}

/** How far the shadows reach beyond the box. */
const reach = (shadows: Shadow[]) => Math.ceil(Math.max(...shadows.map((s) => Math.max(Math.abs(s.x), Math.abs(s.y)) + s.blur + Math.max(0, s.spread))));

/** The shadows of a w × h box with corner radius r, outside the box only (as CSS paints them), `pad` pixels around it. */
export function drawShadows(shadows: Shadow[], w: number, h: number, r: number, scale: number): { canvas: HTMLCanvasElement; pad: number } {
  const pad = reach(shadows);
  const canvas = document.createElement('canvas');
  canvas.width = Math.ceil((w + 2 * pad) * scale);
  canvas.height = Math.ceil((h + 2 * pad) * scale);
  const ctx = canvas.getContext('2d')!;
  ctx.scale(scale, scale);
  // CSS paints the first shadow on top. Each shape is drawn far off the image so only its shadow lands.
  const away = w + h + 4 * pad + 100;
  for (const s of [...shadows].reverse()) {
    ctx.save();
    ctx.shadowColor = s.color;
    ctx.shadowBlur = s.blur * scale;
    ctx.shadowOffsetX = (s.x + away) * scale;
    ctx.shadowOffsetY = s.y * scale;
    ctx.fillStyle = '#000';
    roundedRect(ctx, pad - s.spread - away, pad - s.spread, w + 2 * s.spread, h + 2 * s.spread, r + s.spread);
    ctx.fill();
    ctx.restore();
  }
  ctx.globalCompositeOperation = 'destination-out';
  roundedRect(ctx, pad, pad, w, h, r);
  ctx.fill();
  return { canvas, pad };
}

function bake(element: HTMLElement): void {
  element.classList.remove(BAKED);
  const style = getComputedStyle(element);
  const shadows = parseBoxShadows(style.boxShadow);
  const w = element.offsetWidth;
  const h = element.offsetHeight;
  // A clipping element would cut the image off at its box.
  if (!shadows || w === 0 || h === 0 || style.overflow !== 'visible') return;
  const { canvas, pad } = drawShadows(shadows, w, h, parseFloat(style.borderTopLeftRadius) || 0, window.devicePixelRatio || 1);
  element.style.setProperty('--baked-shadow', `url(${canvas.toDataURL('image/png')})`);
  // Placed from the padding box: out by the reach and the border.
  element.style.setProperty('--baked-shadow-inset', `${-(pad + (parseFloat(style.borderTopWidth) || 0))}px`);
  if (style.position === 'static') element.style.position = 'relative';
  element.classList.add(BAKED);
}

/** Keeps the shadows of the `.chrome` elements under `root` baked; returns the undo. */
export function bakeChromeShadows(root: HTMLElement): () => void {
  const sizes = new WeakMap<Element, string>();
  const resized = new ResizeObserver((entries) => {
    for (const entry of entries) {
      const element = entry.target as HTMLElement;
      const size = `${element.offsetWidth}x${element.offsetHeight}`;
      if (sizes.get(element) === size) continue;
      sizes.set(element, size);
      bake(element);
    }
  });
  const chrome = (): HTMLElement[] => [...root.querySelectorAll<HTMLElement>('.chrome')];
  for (const element of chrome()) resized.observe(element);
  // Chrome added later (the presenting controls) and the theme, which sets the shadows' colours.
  const changed = new MutationObserver((records) => {
    if (records.some((r) => r.type === 'attributes')) chrome().forEach(bake);
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (!(node instanceof HTMLElement)) continue;
        if (node.matches('.chrome')) resized.observe(node);
        for (const inner of node.querySelectorAll<HTMLElement>('.chrome')) resized.observe(inner);
      }
    }
  });
  changed.observe(root, { attributes: true, attributeFilter: ['data-chrome'], childList: true, subtree: true });
  return () => {
    resized.disconnect();
    changed.disconnect();
  };
}
