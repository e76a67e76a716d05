import { t } from '../../shared/i18n';
import type { CanvasEngine } from '../engine/canvas-engine';
import type { DialogExportKind, ExportDialog } from './export-dialog';
import { planExport, type ExportScope } from './export-set';
import { blobBase64, previewDataUrl, previewSize } from './png-file';
import { DEFAULT_PNG_OPTIONS, pixelScale, pixelSize, releaseBitmap, renderExportPng, renderExportPngFile, type PngOptions } from './renderers';

const PREVIEW_SIDE = 900;

const TITLE_KEYS = { 'transparent-png': 'export.transparent-png', 'large-png': 'export.large-png', svg: 'export.svg' } as const;

/** The suggested file name: the document name without its drawing extension. */
export function exportBaseName(documentName: string): string {
  return documentName.replace(/\.(quillmark|driftpad|json)$/i, '');
}

/**
 * The transparent, 4× and SVG exports: renders, opens the export dialog with
 * a preview and hands it the data for `save_export`. Nothing to export fails
 * with the `export.empty` text before the dialog opens.
 */
export async function prepareExport(engine: CanvasEngine, dialog: ExportDialog, scope: ExportScope,
  kind: DialogExportKind, documentName: string): Promise<void> {
  const empty = () => new Error(t('export.empty'));
  if (scope === 'selection' && engine.selectedObjects().length === 0) throw empty();
  if (!planExport(engine, scope)) throw empty();
  const scopeText = t(scope === 'all' ? 'export.all' : 'export.selection');
  const ticket = dialog.begin(t(TITLE_KEYS[kind]), `${documentName} · ${scopeText}`);
  try {
    const large = kind === 'large-png';
    const options = { transparent: !large, scale: large ? 4 : 2 };
    let size = 'SVG';
    let data: string | null;
    if (kind === 'svg') {
      data = engine.renderExportSvg(scope);
    } else {
      const file = await renderExportPngFile(engine, scope, options);
      if (!file) throw empty();
      size = `${file.width} × ${file.height} px`;
      data = await blobBase64(file.png);
    }
    if (data === null) throw empty();
    const preview = await renderPreview(engine, scope, options);
    if (!preview) throw empty();
    dialog.fill(ticket, {
      detail: `${documentName} · ${scopeText} · ${size}`,
      preview,
      request: { kind, name: exportBaseName(documentName), data },
    });
  } catch (error) {
    dialog.fail(ticket, error instanceof Error ? error.message : String(error));
  }
}

/**
 * The preview, at most 900 px on its longer side: drawn near that size and
 * fitted to the size a copy of the full picture would have, since the full
 * picture is never kept whole.
 */
async function renderPreview(engine: CanvasEngine, scope: ExportScope, options: PngOptions): Promise<string | null> {
  const plan = planExport(engine, scope);
  if (!plan) return null;
  const r = pixelScale(plan.bounds, options.scale ?? DEFAULT_PNG_OPTIONS.scale, DEFAULT_PNG_OPTIONS.maxEdge);
  const full = pixelSize(plan.bounds, r);
  const size = previewSize(full.width, full.height, PREVIEW_SIDE);
  const bitmap = await renderExportPng(engine, scope, { ...options, scale: r * size.factor });
  if (!bitmap) return null;
  try {
    return previewDataUrl(bitmap, size.width, size.height);
  } finally {
    releaseBitmap(bitmap);
  }
}
