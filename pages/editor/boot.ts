import { currentWindow, hasHost, listen } from '../shared/host';
import { onTranslationsLoaded, translationsReady } from '../shared/i18n';
import { newDocument } from './document/new-document';
import { registerDocumentActions } from './document-actions';
import { registerTemplateActions } from './templates/open-template';
import { installLibrary, type LibraryUi } from './library/install-library';
import { takeRecoveryDraft, takeSettings } from './early-requests';
import { registerExportActions } from './export/export-actions';
import { installLocalHistory, type LocalHistory } from './history/history-actions';
import { DocumentLifecycle } from './lifecycle/documents';
import { EditorShell } from './shell/editor-shell';
import { bindKeys } from './shell/key-input';
import type { PresentationController } from './present/presentation-controller';
import { registerViewActions } from './shell/view-actions';

export interface BootedEditor {
  shell: EditorShell;
  documents: DocumentLifecycle;
  library: LibraryUi;
  history: LocalHistory;
  /** The presentation controller, once the tools installed it. */
  present?: PresentationController;
  dispose(): void;
}

export interface BootOptions {
  sampleUrl?: string;
  /** Runs after the engine exists and before the first document loads (tools, inspector). */
  install?(editor: BootedEditor): void;
  /** Boot step 6, after the other host listeners and before the open queue: the agent's executor; returns its unsubscribe. */
  connectAgent?(editor: BootedEditor): () => void;
}

/**
 * Boots the editor in its fixed order: inert shell and engine, the host's
 * settings, the linked folders, an empty drawing, the recovery draft, host events, booted, the
 * open queue, then the start tab or a new drawing. Document steps run on the
 * serial queue.
 */
export async function bootEditor(root: HTMLElement, options: BootOptions = {}): Promise<BootedEditor> {
  const shell = new EditorShell(root);
  const documents = new DocumentLifecycle(shell);
  documents.sampleUrl = options.sampleUrl ?? null;
  shell.tabCloser = documents;
  registerViewActions(shell);
  registerDocumentActions(shell, documents);
  registerTemplateActions(shell, documents);
  registerExportActions(shell);
  const history = installLocalHistory(shell, documents);
  bindKeys(shell);
  const library = installLibrary(shell, documents);
  const offs: (() => void)[] = [library.dispose];
  const editor: BootedEditor = {
    shell, documents, library, history,
    dispose() {
      for (const off of offs) off();
      documents.autosave.cancel();
      shell.dispose();
    },
  };
  options.install?.(editor);
  offs.push(onTranslationsLoaded(() => shell.applySettings(shell.settings)));

  try {
    shell.applySettings(shell.settings);
    try {
      shell.applySettings(await takeSettings());
    } catch (error) {
      console.warn('get_settings failed:', error);
    }
    await library.library.readWorkspaces();
    await shell.queue.run(async () => {
      await shell.loadLoose(newDocument(shell.settings.defaultBackground));
      shell.engine.setTool('pen');
      shell.renderDock();
      try {
        await documents.recoverNow(takeRecoveryDraft());
      } catch (error) {
        shell.report(error);
      }
    });
    offs.push(
      listen('settings-changed', (record) => shell.applySettings(record)),
      listen('file-menu', (id) => {
        if (!shell.booted || shell.guard.busy) return;
        // The menu's accelerator takes Mod+Shift+W before the key map sees it; on the
        // start tab that key closes the start tab when others are open.
        const action = id === 'launcher' && shell.onLauncher && shell.tabs.tabs.length > 1 ? 'close-tab' : id;
        void shell.dispatcher.run(action);
      }),
      listen('document-open', () => void shell.guard.supersede(() => documents.drainOpenQueueNow(), () => shell.cancelLoading())),
      listen('files-dropped', (payload) => {
        const [paths, x, y] = Array.isArray(payload) ? payload : [[], 0, 0];
        void shell.guard.run(() => documents.filesDroppedNow(Array.isArray(paths) ? paths : [], Number(x) || 0, Number(y) || 0));
      }),
    );
    if (options.connectAgent) offs.push(options.connectAgent(editor));
    window.addEventListener('languagechange', () => {
      if (shell.settings.language === 'auto') shell.applySettings(shell.settings);
    }, { signal: shell.lifetime.signal });
    // Outside the application (page tests without a host) there is no window to intercept.
    if (hasHost()) offs.push(currentWindow.onCloseRequested(() => void shell.dispatcher.run('quit')));
    // A language other than English arrives on its own; the start screen should not show English first.
    await translationsReady();
    shell.booted = true;
    shell.layout.editor.inert = false;
    await shell.queue.run(async () => {
      try {
        await documents.drainOpenQueueNow();
      } catch (error) {
        shell.report(error);
      }
      if (shell.tabs.tabs.length === 0) {
        if (shell.settings.launchMode === 'launcher') await shell.showLauncher();
        else await documents.newNow();
      }
    });
  } catch (error) {
    shell.setStatus('status.openFailed', 'error');
    shell.report(error);
    shell.booted = true;
    shell.layout.editor.inert = false;
  }
  shell.renderZoom();
  return editor;
}
