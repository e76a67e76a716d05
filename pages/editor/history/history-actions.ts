import { t } from '../../shared/i18n';
import { newDocumentId } from '../document/new-document';
import type { DrawingDocument } from '../document/writer';
import { drawingThumbnail } from '../library/thumbnail';
import type { DocumentLifecycle } from '../lifecycle/documents';
import type { EditorShell } from '../shell/editor-shell';
import { errorText } from '../shell/message-strip';
import { HistoryDialog } from './history-dialog';
import { versionCopyName } from './version-rules';
import { HistoryFailure, LocalVersionStore } from './version-store';

export interface LocalHistory {
  store: LocalVersionStore;
  dialog: HistoryDialog;
}

/** "Could not save local history · <why>" */
function failureText(error: unknown): string {
  const cause = error instanceof HistoryFailure ? error.cause : error;
  return `${t('history.failed')} · ${errorText(cause)}`;
}

/**
 * The local version history in the editor: a version after each save, the
 * `history` action with its dialog. The history never holds a save up: a
 * recording runs beside the page's queue, and a database that will not open
 * is reported once and then left alone.
 */
export function installLocalHistory(shell: EditorShell, documents: DocumentLifecycle, store = new LocalVersionStore()): LocalHistory {
  const dialog = new HistoryDialog(shell.layout.dialogLayer);
  let toldUnavailable = false;
  const tell = (error: unknown) => {
    if (error instanceof HistoryFailure && error.unavailable) {
      if (toldUnavailable) return;
      toldUnavailable = true;
    }
    shell.message(failureText(error));
  };
  const preview = () => drawingThumbnail(shell.engine) ?? '';

  documents.afterSave = ({ text, documentId }) => {
    // Most saves (every autosave) come within five minutes of the last version.
    if (!store.available || !store.automaticDue(documentId)) return;
    void store.recordAutomatic({ doc: JSON.parse(text) as DrawingDocument, text, documentId, preview: preview() }).catch(tell);
  };

  shell.documentDialogOpen = () => dialog.isOpen;
  shell.lifetime.signal.addEventListener('abort', () => {
    dialog.close();
    store.close();
  });

  /** The dialog's work applies only while the drawing it was opened for is still in front. */
  const sameDrawing = (documentId: string) => {
    const tab = shell.activeDrawing();
    if (shell.onLauncher || !tab || tab.documentId !== documentId) throw new Error(t('history.reopen'));
    return tab;
  };
  const dialogFailure = (error: unknown) => {
    if (error instanceof HistoryFailure) return new Error(failureText(error));
    return error;
  };

  const open = async () => {
    if (shell.onLauncher) return;
    const tab = shell.activeDrawing();
    if (!tab) return;
    if (tab.path === null || !documents.savedIdentities.has(tab.documentId)) {
      if (!(await documents.saveNow())) return;
    }
    const { documentId } = tab;
    if (!store.available) {
      shell.message(t('history.failed'));
      return;
    }
    dialog.open({
      list: () => store.list(documentId).catch((error: unknown) => { throw dialogFailure(error); }),
      mark: (label) => shell.queue.run(async () => {
        sameDrawing(documentId);
        const doc = shell.engine.documentSnapshot();
        const text = JSON.stringify({ ...doc, documentId });
        try {
          await store.recordNamed(label, { doc, text, documentId, preview: preview() });
        } catch (error) {
          throw dialogFailure(error);
        }
      }),
      openCopy: (version, shown) => shell.queue.run(async () => {
        const source = sameDrawing(documentId);
        let doc: DrawingDocument;
        try {
          doc = JSON.parse(await store.content(version.id)) as DrawingDocument;
        } catch (error) {
          throw dialogFailure(error);
        }
        const copy = await shell.openDocument({
          doc: { ...doc, documentId: newDocumentId() }, path: null, stamp: '',
          name: versionCopyName(source.name, version.label || shown), reuse: false, fit: true,
        });
        if (!copy) return;
        // A copy lives nowhere yet: it must be saved like any new drawing.
        copy.revision = copy.savedRevision + 1;
        shell.setStatus('status.dirty', 'dirty');
        dialog.close();
      }),
      remove: async (version) => {
        try {
          await store.remove(version.id);
        } catch (error) {
          throw dialogFailure(error);
        }
      },
    });
  };

  shell.dispatcher.register({ name: 'history', keys: '⇧⌘H', perform: () => (shell.onLauncher ? undefined : shell.guard.run(open)) });
  return { store, dialog };
}
