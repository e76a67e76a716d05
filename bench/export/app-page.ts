// Runs in the application's editor page: exports a generated drawing as PNG
// files (scale 2 and 4, paper painted) and SVG through the editor's own
// renderers and encoder, timing each and the longest stretch the page could
// not answer input meanwhile.
import type { CanvasEngine } from '../../pages/editor/engine/canvas-engine';
import type { encodePng } from '../../pages/editor/export/png-encoder';
import { newBitmap, releaseBitmap, type renderExportPngFile } from '../../pages/editor/export/renderers';
import { drawing } from '../engine/figures';

// The application's own PNG path: its worker is a file of the built pages.
const handles = window as unknown as {
  __quillmarkEngine?: CanvasEngine;
  __quillmarkPng?: { encodePng: typeof encodePng; renderExportPngFile: typeof renderExportPngFile };
};

function pngPath() {
  if (!handles.__quillmarkPng) throw new Error('the PNG path is not on the page');
  return handles.__quillmarkPng;
}

export interface ExportFigures {
  kind: string;
  /** Export times, one per run, in ms. */
  times: number[];
  /** Per run: the longest gap between two ticks of a 0 ms timer while the export ran. */
  stalls: number[];
  /** Pixel size or SVG length. */
  size: string;
  /** Floor: this encoder on an empty bitmap of the same size (PNG kinds), in ms. */
  floorMs: number | null;
  /** For comparison: the browser's own encoder on that empty bitmap, which holds the page, in ms. */
  browserFloorMs: number | null;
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
  const engine = handles.__quillmarkEngine;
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
    let browserFloorMs: number | null = null;
    if (bitmap) {
      const empty = newBitmap(...bitmap);
      let started = performance.now();
      await pngPath().encodePng(empty);
      floorMs = performance.now() - started;
      started = performance.now();
      await new Promise((resolve) => empty.toBlob(resolve, 'image/png'));
      browserFloorMs = performance.now() - started;
      releaseBitmap(empty);
    }
    figures.push({ kind, times, stalls, size, floorMs, browserFloorMs });
  }
  return { idleStall: idle.stall, figures };
}

async function png(engine: CanvasEngine, scale: number): Promise<{ size: string; bitmap: [number, number] }> {
  const file = await pngPath().renderExportPngFile(engine, 'all', { scale });
  if (!file) throw new Error('nothing rendered');
  const { width, height } = file;
  return { size: `${width}x${height}, ${(file.png.size / 1e6).toFixed(1)} MB`, bitmap: [width, height] };
}
