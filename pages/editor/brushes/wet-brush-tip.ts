// The wet brush's generated tip: a graded disc with grey blobs, drawn in a
// 100 × 100 space centred on the origin.

/** The step of the paper texture generator without its added constant. */
export function tipBlobRandom(seed: number): () => number {
  let h = seed >>> 0;
  return () => {
    h = Math.imul(h ^ (h >>> 15), h | 1) >>> 0;
    return h / 2 ** 32;
  };
}

export interface TipBlob {
  x: number;
  y: number;
  radius: number;
  grey: number;
  alpha: number;
}

export function wetBrushBlobs(): TipBlob[] {
  const next = tipBlobRandom(5370206);
  const blobs: TipBlob[] = [];
  for (let i = 0; i < 52; i++) {
    const angle = next() * Math.PI * 2;
    const distance = Math.sqrt(next()) * 36;
    const radius = 2.5 + next() * 10;
    const grey = Math.round(34 + next() * 110);
    const alpha = 0.07 + next() * 0.15;
    blobs.push({ x: Math.cos(angle) * distance, y: Math.sin(angle) * distance, radius, grey, alpha });
  }
  return blobs;
}

export function drawWetBrushTip(ctx: CanvasRenderingContext2D): void {
  const gradient = ctx.createRadialGradient(-3, -5, 2, 0, 0, 48);
  const stops: [number, string][] = [
    [0, '#202020'],
    [0.45, '#4c4c4c'],
    [0.68, '#8a8a8a'],
    [0.78, '#6e6e6e'],
    [0.92, '#d8d8d8'],
    [1, '#fff'],
  ];
  for (const [offset, color] of stops) gradient.addColorStop(offset, color);
  ctx.save();
  ctx.fillStyle = gradient;
  ctx.beginPath();
  ctx.arc(0, 0, 49, 0, Math.PI * 2);
  ctx.fill();
  for (const blob of wetBrushBlobs()) {
    ctx.fillStyle = `rgba(${blob.grey}, ${blob.grey}, ${blob.grey}, ${blob.alpha})`;
    ctx.beginPath();
    ctx.arc(blob.x, blob.y, blob.radius, 0, Math.PI * 2);
    ctx.fill();
  }
  ctx.restore();
}
