import type { CanvasEngine } from '../engine/canvas-engine';
import type { ExportScope } from './export-set';
import { downloadName } from './png-file';
import { renderExportPngFile } from './renderers';

/** Where standard PNG pictures go: the clipboard, else a download by the page. */
export interface ImageOutlet {
  canCopyImages(): boolean;
  /** Called before any await, so the clipboard still sees the user's gesture. */
  copyImage(png: Promise<Blob>): Promise<void>;
  download(png: Blob, name: string): void;
}

export const pageOutlet: ImageOutlet = {
  canCopyImages: () => typeof ClipboardItem !== 'undefined' && typeof navigator.clipboard?.write === 'function'
    && (typeof ClipboardItem.supports !== 'function' || ClipboardItem.supports('image/png')),
  copyImage: (png) => navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]),
  download(png, name) {
    const url = URL.createObjectURL(png);
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    // The download reads the blob after the click returns.
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
  },
};

/** `empty`: nothing to export; `downloaded-instead`: the clipboard refused and the picture was downloaded. */
export type PngOutcome = 'empty' | 'copied' | 'downloaded' | 'downloaded-instead';

const NOTHING = Symbol('nothing to export');

/**
 * The standard PNG actions: the export at scale 2 with the paper, copied to
 * the clipboard when asked and possible, else downloaded as
 * "driftpad-YYYYMMDDHHMM.png" (UTC).
 */
export async function exportPng(engine: CanvasEngine, scope: ExportScope, toClipboard: boolean,
  outlet: ImageOutlet = pageOutlet, now: () => Date = () => new Date()): Promise<PngOutcome> {
  const png = renderExportPngFile(engine, scope).then((file) => file?.png ?? null);
  if (toClipboard && outlet.canCopyImages()) {
    const forClipboard = png.then((blob) => blob ?? Promise.reject(NOTHING));
    forClipboard.catch(() => undefined);
    try {
      await outlet.copyImage(forClipboard);
      return 'copied';
    } catch (error) {
      const blob = await png;
      if (!blob) return 'empty';
      console.warn('image copy failed:', error);
      outlet.download(blob, downloadName(now()));
      return 'downloaded-instead';
    }
  }
  const blob = await png;
  if (!blob) return 'empty';
  outlet.download(blob, downloadName(now()));
  return 'downloaded';
}
