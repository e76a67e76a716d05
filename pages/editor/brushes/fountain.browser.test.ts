import { describe, expect, it } from 'vitest';
import { fillFountainShape, fountainShape, toSvgPathData } from './fountain';
import type { StrokeSample } from './types';

describe('fountain preview', () => {
  it('fills the same outline as the stored path, end caps included', () => {
    // Slow then fast, so the caps differ in size; fills compared where they disagree by more than antialiasing.
    const samples: StrokeSample[] = Array.from({ length: 40 }, (_, i) => ({
      x: 40 + i * (i < 20 ? 3 : 9), y: 100 + Math.sin(i / 5) * 30, time: i * 16,
    }));
    const shape = fountainShape(samples, 14)!;
    expect(shape.type).toBe('outline');
    const fill = (draw: (ctx: CanvasRenderingContext2D) => void) => {
      const canvas = document.createElement('canvas');
      canvas.width = 500;
      canvas.height = 200;
      const ctx = canvas.getContext('2d')!;
      draw(ctx);
      return ctx.getImageData(0, 0, 500, 200).data;
    };
    const traced = fill((ctx) => fillFountainShape(ctx, shape, '#000000'));
    const parsed = fill((ctx) => {
      ctx.fillStyle = '#000000';
      ctx.fill(new Path2D(toSvgPathData(shape.type === 'outline' ? shape.path : [])));
    });
    let inked = 0;
    let disagreeing = 0;
    for (let i = 3; i < traced.length; i += 4) {
      if (parsed[i] > 0) inked++;
      if (Math.abs(traced[i] - parsed[i]) > 96) disagreeing++;
    }
    expect(inked).toBeGreaterThan(3000);
    expect(disagreeing).toBeLessThan(4);
  });
});
