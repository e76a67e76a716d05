import { t } from '../../shared/i18n';
import { hostCall } from '../../shared/host-call';
import type { EditorShell } from '../shell/editor-shell';
import { ExportDialog, type DialogExportKind, type ExportRequest } from './export-dialog';
import type { ExportScope } from './export-set';
import { exportPng } from './png-actions';
import { prepareExport } from './prepare-export';

/** The copy-as-image and export actions, and the export dialog they open. */
export function registerExportActions(shell: EditorShell): ExportDialog {
  const { engine, dispatcher } = shell;
  const dialog = new ExportDialog(shell.layout.dialogLayer,
    (request: ExportRequest) => hostCall('save_export', { ...request }));
  shell.lifetime.signal.addEventListener('abort', () => dialog.close(true));
  const documentName = () => shell.activeDrawing()?.name ?? t('doc.untitled');

  // The pointer shows the work while a large drawing renders.
  let running = 0;
  const busy = async <T>(work: () => Promise<T>): Promise<T | undefined> => {
    if (shell.onLauncher) return undefined;
    running += 1;
    shell.layout.root.dataset.exporting = 'true';
    try {
      return await work();
    } finally {
      running -= 1;
      if (running === 0) delete shell.layout.root.dataset.exporting;
    }
  };

  const png = (scope: ExportScope, toClipboard: boolean) => () => busy(async () => {
    const outcome = await exportPng(engine, scope, toClipboard);
    if (outcome === 'copied') shell.message(t('status.imageCopied'));
    else if (outcome === 'downloaded-instead') shell.message(t('export.copyFallback'));
  });
  const viaDialog = (scope: ExportScope, kind: DialogExportKind) => () => busy(() =>
    prepareExport(engine, dialog, scope, kind, documentName()));

  dispatcher.register(
    { name: 'copy-selection-png', perform: png('selection', true) },
    { name: 'copy-all-png', perform: png('all', true) },
    { name: 'export-selection-png', perform: png('selection', false) },
    { name: 'export-all-png', perform: png('all', false) },
    { name: 'export-selection-transparent-png', perform: viaDialog('selection', 'transparent-png') },
    { name: 'export-all-transparent-png', perform: viaDialog('all', 'transparent-png') },
    { name: 'export-all-4x-png', perform: viaDialog('all', 'large-png') },
    { name: 'export-selection-svg', perform: viaDialog('selection', 'svg') },
    { name: 'export-all-svg', perform: viaDialog('all', 'svg') },
  );
  return dialog;
}
