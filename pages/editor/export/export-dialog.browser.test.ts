import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Rect } from 'fabric';
import { mountHarness, type Harness } from '../../test-support/engine-harness';
import { ExportDialog, type ExportRequest } from './export-dialog';
import { exportBaseName, prepareExport } from './prepare-export';
import { downloadName } from './png-file';
import { exportPng, type ImageOutlet } from './png-actions';

let h: Harness;
let layer: HTMLDivElement;
let answers: ((request: ExportRequest) => Promise<boolean>)[];
let requests: ExportRequest[];
let dialog: ExportDialog;

beforeEach(() => {
  h = mountHarness('select');
  layer = document.body.appendChild(document.createElement('div'));
  answers = [];
  requests = [];
  dialog = new ExportDialog(layer, (request) => {
    requests.push(request);
    return answers.shift()!(request);
  });
});
afterEach(() => {
  dialog.close(true);
  layer.remove();
  h.dispose();
});

const addBox = () => {
  h.engine.canvas.add(new Rect({ left: 0, top: 0, width: 100, height: 50, originX: 'left', originY: 'top', strokeWidth: 0, fill: '#000' }));
  h.engine.commit();
};
const q = <T extends HTMLElement>(selector: string) => layer.querySelector<T>(selector);
const escape = () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<T>((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

describe('preparing an export', () => {
  it('refuses an empty drawing and an empty selection with the export.empty text, opening nothing', async () => {
    await expect(prepareExport(h.engine, dialog, 'all', 'svg', 'A.quillmark')).rejects.toThrow('Add or select content to export');
    addBox();
    await expect(prepareExport(h.engine, dialog, 'selection', 'transparent-png', 'A.quillmark')).rejects.toThrow('Add or select content to export');
    expect(dialog.isOpen).toBe(false);
  });

  it('shows title, detail with the pixel size and a preview of at most 900 px, and hands base64 PNG to the save', async () => {
    addBox();
    h.engine.canvas.add(new Rect({ left: 200, top: 0, width: 100, height: 50, originX: 'left', originY: 'top', strokeWidth: 0 }));
    await prepareExport(h.engine, dialog, 'all', 'large-png', 'Plan.Quillmark');
    expect(q('h2')!.textContent).toBe('4× high-resolution PNG');
    expect(q('.export-detail')!.textContent).toBe('Plan.Quillmark · Entire canvas · 1456 × 456 px');
    const image = q<HTMLImageElement>('.export-preview img')!;
    await image.decode();
    expect([image.naturalWidth, image.naturalHeight]).toEqual([900, Math.round(456 * 900 / 1456)]);
    answers.push(async () => true);
    q<HTMLButtonElement>('.export-save')!.click();
    await Promise.resolve();
    expect(requests[0].kind).toBe('large-png');
    expect(requests[0].name).toBe('Plan');
    expect(atob(requests[0].data).slice(1, 4)).toBe('PNG');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(dialog.isOpen).toBe(false);
  });

  it('hands SVG text for the SVG kind and says "SVG" instead of a size', async () => {
    addBox();
    await prepareExport(h.engine, dialog, 'all', 'svg', 'Plan');
    expect(q('.export-detail')!.textContent).toBe('Plan · Entire canvas · SVG');
    answers.push(async () => false);
    q<HTMLButtonElement>('.export-save')!.click();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(requests[0].data).toMatch(/^<\?xml[\s\S]*<svg[\s\S]*<\/svg>/);
  });
});

describe('the export dialog', () => {
  beforeEach(async () => {
    addBox();
    await prepareExport(h.engine, dialog, 'all', 'transparent-png', 'Plan');
  });

  it('stays open and usable while a save runs, after a cancelled save dialog and after a failure', async () => {
    const first = deferred<boolean>();
    answers.push(() => first.promise);
    const save = q<HTMLButtonElement>('.export-save')!;
    save.click();
    expect(save.disabled).toBe(true);
    escape();
    q<HTMLButtonElement>('.export-close')!.click();
    const outside = new PointerEvent('pointerdown', { clientX: 1, clientY: 1, bubbles: true });
    q('.dialog-backdrop')!.dispatchEvent(outside);
    expect(dialog.isOpen).toBe(true);
    first.resolve(false);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(dialog.isOpen).toBe(true);
    expect(save.disabled).toBe(false);
    answers.push(async () => { throw new Error('Permission denied'); });
    save.click();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(q('.export-status')!.textContent).toBe('Permission denied');
    expect(dialog.isOpen).toBe(true);
  });

  it('closes on Escape, the close button or a press outside its rectangle, forgetting the preview', () => {
    const closers = [
      () => escape(),
      () => q<HTMLButtonElement>('.export-close')!.click(),
      () => q('.dialog-backdrop')!.dispatchEvent(new PointerEvent('pointerdown', { clientX: 1, clientY: 1, bubbles: true })),
    ];
    for (const close of closers) {
      dialog.begin('t', 'd');
      expect(dialog.isOpen).toBe(true);
      close();
      expect(dialog.isOpen).toBe(false);
      expect(layer.childElementCount).toBe(0);
    }
  });

  it('ignores a save answer that arrives after it was closed and reopened', async () => {
    const late = deferred<boolean>();
    answers.push(() => late.promise);
    q<HTMLButtonElement>('.export-save')!.click();
    dialog.close(true);
    const ticket = dialog.begin('Next', 'detail');
    late.resolve(true);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(dialog.isOpen).toBe(true);
    expect(q('h2')!.textContent).toBe('Next');
    expect(ticket).toBeGreaterThan(0);
  });
});

describe('standard PNG', () => {
  const outlet = (clipboard: 'none' | 'works' | 'fails') => {
    const seen = { copied: [] as Blob[], downloads: [] as [Blob, string][] };
    const target: ImageOutlet = {
      canCopyImages: () => clipboard !== 'none',
      copyImage: async (png) => {
        const blob = await png;
        if (clipboard === 'fails') throw new DOMException('not allowed', 'NotAllowedError');
        seen.copied.push(blob);
      },
      download: (png, name) => { seen.downloads.push([png, name]); },
    };
    return { seen, target };
  };
  const now = () => new Date('2026-03-04T05:06:59.999Z');

  it('copies when it can, downloads as driftpad-YYYYMMDDHHMM.png otherwise or when the copy fails, and does nothing when empty', async () => {
    const empty = outlet('works');
    expect(await exportPng(h.engine, 'all', true, empty.target, now)).toBe('empty');
    expect(empty.seen).toEqual({ copied: [], downloads: [] });
    addBox();
    const works = outlet('works');
    expect(await exportPng(h.engine, 'all', true, works.target, now)).toBe('copied');
    const bitmap = await createImageBitmap(works.seen.copied[0]);
    expect([bitmap.width, bitmap.height, works.seen.copied[0].type]).toEqual([328, 228, 'image/png']);
    const fails = outlet('fails');
    expect(await exportPng(h.engine, 'all', true, fails.target, now)).toBe('downloaded-instead');
    expect(fails.seen.downloads.map(([, name]) => name)).toEqual(['driftpad-202603040506.png']);
    const none = outlet('none');
    expect(await exportPng(h.engine, 'selection', true, none.target, now)).toBe('downloaded');
    expect(await exportPng(h.engine, 'all', false, works.target, now)).toBe('downloaded');
  });

  it('names files and suggested names as the host expects', () => {
    expect(downloadName(new Date('2026-12-31T23:59:00Z'))).toBe('driftpad-202612312359.png');
    expect(['a.quillmark', 'b.DRIFTPAD', 'c.Json', 'd.json.txt', 'e'].map(exportBaseName)).toEqual(['a', 'b', 'c', 'd.json.txt', 'e']);
  });
});
