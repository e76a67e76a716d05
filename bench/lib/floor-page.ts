// Runs in the application's editor page: the web view's own floor. The editor
// is taken off the page and a full-window canvas is painted every frame with
// a tile pattern moved by the frame, so each frame repaints the whole window
// and nothing else is drawn.
const frame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

export async function floorFrames(frames: number): Promise<number[]> {
  const app = document.getElementById('app');
  const display = app?.style.display ?? '';
  if (app) app.style.display = 'none';
  const bare = document.createElement('canvas');
  bare.width = window.innerWidth;
  bare.height = window.innerHeight;
  bare.style.cssText = 'position:fixed;inset:0';
  document.body.append(bare);
  try {
    const tile = document.createElement('canvas');
    tile.width = tile.height = 24;
    const t = tile.getContext('2d')!;
    t.fillStyle = '#fbfbfc';
    t.fillRect(0, 0, 24, 24);
    t.fillStyle = '#c9cdd2';
    t.fillRect(11, 11, 2, 2);
    const ctx = bare.getContext('2d')!;
    const pattern = ctx.createPattern(tile, 'repeat')!;
    ctx.fillStyle = pattern;
    const times: number[] = [];
    let last = await frame();
    for (let i = 0; i < frames; i++) {
      const d = i % 60 < 30 ? i % 60 : 60 - (i % 60);
      pattern.setTransform(new DOMMatrix([1, 0, 0, 1, d * 6, d * 3]));
      ctx.fillRect(0, 0, bare.width, bare.height);
      const now = await frame();
      times.push(now - last);
      last = now;
    }
    return times;
  } finally {
    bare.remove();
    if (app) app.style.display = display;
  }
}
