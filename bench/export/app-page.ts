// Runs in the application's editor page: exports a generated drawing as PNG,
// 4× PNG and SVG through the editor's own renderers, timing each and the
// longest stretch the page could not answer input meanwhile.
import type { CanvasEngine } from '../../pages/editor/engine/canvas-engine';
import { encodePng } from '../../pages/editor/export/png-file';
import { newBitmap, releaseBitmap } from '../../pages/editor/export/renderers';
import { drawing } from '../engine/figures';

export interface ExportFigures {
  kind: string;
  /** Export times, one per run, in ms. */
  times: number[];
  /** Per run: the longest gap between two ticks of a 0 ms timer while the export ran. */
  stalls: number[];
  /** Pixel size or SVG length. */
  size: string;
  /** Floor: the same encoding of an empty bitmap of the same size (PNG kinds), in ms. */
  floorMs: number | null;
}

/** Measures the longest gap between timer ticks while `work` runs: how long input would wait. */
async function withHeartbeat<T>(work: () => Promise<T>): Promise<{ value: T; ms: number; stall: number }> {
  let last = performance.now();
  let stall = 0;
  let beating = true;
  const beat = () => {
    const now = performance.now();
    stall = Math.max(stall, now - last);
    last = now;
    if (beating) setTimeout(beat, 0);
  };
  setTimeout(beat, 0);
  const started = performance.now();
  const value = await work();
  const ms = performance.now() - started;
  beating = false;
  stall = Math.max(stall, performance.now() - last);
  return { value, ms, stall };
}

export async function run(count: number, runs: number): Promise<{ idleStall: number; figures: ExportFigures[] }> {
  const engine = (window as unknown as { __quillmarkEngine?: CanvasEngine }).__quillmarkEngine;
  if (!engine) throw new Error('the editor engine is not on the page');
  await engine.replaceDocument(JSON.parse(JSON.stringify(drawing(count))));
  engine.fitContent(80);
  engine.canvas.renderAll();
  // The page doing nothing: what the heartbeat shows without any export.
  const idle = await withHeartbeat(() => new Promise((resolve) => setTimeout(resolve, 500)));
  const kinds: { kind: string; work: () => Promise<{ size: string; bitmap?: [number, number] }> }[] = [
    { kind: 'PNG', work: async () => png(engine, 2) },
    { kind: '4× PNG', work: async () => png(engine, 4) },
    { kind: 'SVG', work: async () => ({ size: `${(engine.renderExportSvg('all') ?? '').length} chars` }) },
  ];
  const figures: ExportFigures[] = [];
  for (const { kind, work } of kinds) {
    await work();
    const times: number[] = [];
    const stalls: number[] = [];
    let size = '';
    let bitmap: [number, number] | undefined;
    for (let i = 0; i < runs; i++) {
      const measured = await withHeartbeat(work);
      times.push(measured.ms);
      stalls.push(measured.stall);
      size = measured.value.size;
      bitmap = measured.value.bitmap;
    }
    let floorMs: number | null = null;
    if (bitmap) {
      const empty = newBitmap(...bitmap);
      const started = performance.now();
      await encodePng(empty);
      floorMs = performance.now() - started;
      releaseBitmap(empty);
    }
    figures.push({ kind, times, stalls, size, floorMs });
  }
  return { idleStall: idle.stall, figures };
}

async function png(engine: CanvasEngine, scale: number): Promise<{ size: string; bitmap: [number, number] }> {
  const bitmap = await engine.renderExportPng('all', { scale });
  if (!bitmap) throw new Error('nothing rendered');
  const { width, height } = bitmap;
  await encodePng(bitmap);
  releaseBitmap(bitmap);
  return { size: `${width}x${height}`, bitmap: [width, height] };
}
