import { t } from '../../shared/i18n';
import type { CanvasEngine } from '../engine/canvas-engine';
import type { DialogExportKind, ExportDialog } from './export-dialog';
import { planExport, type ExportScope } from './export-set';
import { blobBase64, encodePng, previewDataUrl } from './png-file';
import { releaseBitmap } from './renderers';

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
    const bitmap = await engine.renderExportPng(scope, { transparent: !large, scale: large ? 4 : 2 });
    if (!bitmap) throw empty();
    const size = kind === 'svg' ? 'SVG' : `${bitmap.width} × ${bitmap.height} px`;
    let preview: string;
    let data: string | null;
    try {
      preview = previewDataUrl(bitmap);
      data = kind === 'svg' ? engine.renderExportSvg(scope) : await blobBase64(await encodePng(bitmap));
    } finally {
      releaseBitmap(bitmap);
    }
    if (data === null) throw empty();
    dialog.fill(ticket, {
      detail: `${documentName} · ${scopeText} · ${size}`,
      preview,
      request: { kind, name: exportBaseName(documentName), data },
    });
  } catch (error) {
    dialog.fail(ticket, error instanceof Error ? error.message : String(error));
  }
}
