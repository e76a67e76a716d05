import type { SavedDrawing } from '../../shared/channel';
import { currentWindow } from '../../shared/host';
import { hostCall } from '../../shared/host-call';
import { t, type TranslationKey } from '../../shared/i18n';
import type { AppSettings } from '../../shared/settings-types';
import { newDocument, newDocumentId } from '../document/new-document';
import type { DrawingDocument } from '../document/writer';
import type { CanvasEngine } from '../engine/canvas-engine';
import { isDirty, type EditorTab, type OpenRequest, type TabSet } from '../tabs/tab-set';
import { AutosaveTimer } from './autosave-timer';
import { bindsToFile, dataUrlToFile, droppedKind, fileName, suggestedFileName } from './file-names';
import { decodeDraft, encodeDraft } from './recovery-draft';
import { UnsavedDialog, type UnsavedChoice } from './unsaved-dialog';

/**
 * What the lifecycle needs of the editor around it: the tabs, the engine's
 * document, status and messages, and the tab moves. The editor shell
 * provides it; boot connects the two.
 */
export interface DocumentShell {
  readonly engine: Pick<CanvasEngine, 'onChange' | 'documentText'>;
  readonly tabs: TabSet;
  readonly queue: { run<T>(work: () => Promise<T> | T): Promise<T> };
  readonly layout: { readonly dialogLayer: HTMLElement; readonly paper: HTMLElement };
  readonly settings: Pick<AppSettings, 'autoSave' | 'defaultBackground'>;
  /** Whether engine changes now count as edits (not while loading or fitting). */
  readonly changesCount: boolean;
  readonly onLauncher: boolean;
  activeDrawing(): EditorTab | null;
  setStatus(key: TranslationKey, state: 'clean' | 'dirty' | 'error' | 'notice'): void;
  message(text: string): void;
  report(error: unknown): void;
  openDocument(request: OpenRequest): Promise<EditorTab | null>;
  activate(id: string): Promise<void>;
  showLauncher(): Promise<void>;
  loadLoose(doc: DrawingDocument): Promise<void>;
  park(): void;
  renderTabs(): void;
  /** Ends a running presentation before the page quits. */
  stopPresentation(): Promise<void>;
}

export interface SaveMode {
  auto?: boolean;
  copy?: boolean;
}

/** Places a dropped or pasted image at a point of the paper element (the drawing tools provide it). */
export type ImagePlacer = (file: File, point: { x: number; y: number }) => Promise<void>;

/**
 * Everything that moves drawings between the editor and the disk: change
 * marking and autosave, saving with the recovery draft and conflict block,
 * opening with the binding rule, new and sample drawings, closing tabs,
 * quitting, recovery at boot, the open queue and dropped files.
 *
 * Methods named `…Now` run inside the serial queue already; the public entry
 * points queue themselves (and the user-facing ones go through the busy guard).
 */
export class DocumentLifecycle {
  /** Identities of documents known to exist on disk. */
  readonly savedIdentities = new Set<string>();
  readonly dialog: UnsavedDialog;
  readonly autosave: AutosaveTimer;
  placeImage: ImagePlacer | null = null;
  sampleUrl: string | null = null;
  /** Puts the active bound drawing first in the recent list (the library provides it). */
  recordRecent: (path: string) => void = () => {};
  /** After an explicit save: the folder tree may show a new file. */
  afterExplicitSave: () => void = () => {};
  /** After every successful write: the saved document's text (the local version history records it). */
  afterSave: (saved: { text: string; documentId: string }) => void = () => {};
  /** Before the unsaved-changes dialog opens (the command search closes). */
  beforeDialog: () => void = () => {};

  constructor(private readonly shell: DocumentShell) {
    this.dialog = new UnsavedDialog(shell.layout.dialogLayer, () => this.beforeDialog());
    this.autosave = new AutosaveTimer(() => void shell.queue.run(() => this.saveNow({ auto: true })).catch((error) => shell.report(error)));
    shell.engine.onChange(() => this.changed());
  }

  // ---- change notification ------------------------------------------------------

  /** Every committed edit, view change and paper change. */
  changed(): void {
    const tab = this.shell.activeDrawing();
    if (!this.shell.changesCount || !tab) return;
    tab.revision += 1;
    this.shell.setStatus('status.dirty', 'dirty');
    if (this.shell.settings.autoSave) this.autosave.restart();
  }

  // ---- saving -------------------------------------------------------------------------

  /** Saves the active drawing; resolves whether it was written (or needed no write). */
  async saveNow(mode: SaveMode = {}): Promise<boolean> {
    const { shell } = this;
    this.autosave.cancel();
    const tab = shell.activeDrawing();
    if (!tab) return false;
    const auto = !!mode.auto;
    const copy = !!mode.copy;
    if (auto && tab.revision === tab.savedRevision) return true;

    const revision = tab.revision;
    const identity = copy ? newDocumentId() : tab.documentId;
    const text = shell.engine.documentText({ documentId: identity });
    if (tab.revision !== tab.savedRevision) {
      try {
        await hostCall('recovery', { text: encodeDraft({ name: tab.name, text }) });
      } catch (error) {
        // The file itself is still worth writing.
        shell.report(error);
      }
    }
    if (auto && (tab.path === null || tab.autoBlocked)) {
      if (tab.autoBlocked) shell.setStatus('status.saveCopy', 'error');
      else shell.setStatus('status.recovered', 'dirty');
      return false;
    }
    if (!copy && tab.path !== null && tab.revision === tab.savedRevision && this.savedIdentities.has(identity)) {
      shell.setStatus('status.saved', 'clean');
      return true;
    }

    let saved: SavedDrawing | null;
    try {
      saved = await hostCall('save_file', {
        path: copy ? null : tab.path, stamp: tab.stamp, text, name: suggestedFileName(tab.name),
      });
    } catch (error) {
      tab.autoBlocked = true;
      shell.setStatus('status.saveCopy', 'error');
      shell.report(error);
      return false;
    }
    if (saved === null) return false;

    await this.adoptSave(tab, saved, revision, { text, documentId: identity });
    if (!auto) this.afterExplicitSave();
    return true;
  }

  /** The tab is now the written file: its path, stamp, name, identity and saved revision; the draft goes once nothing newer is unsaved. */
  private async adoptSave(tab: EditorTab, saved: SavedDrawing, revision: number, written: { text: string; documentId: string }): Promise<void> {
    tab.documentId = written.documentId;
    this.savedIdentities.add(written.documentId);
    tab.path = saved.path;
    tab.stamp = saved.stamp;
    tab.name = fileName(saved.path);
    tab.savedRevision = revision;
    tab.autoBlocked = false;
    this.recordRecent(saved.path);
    if (tab.revision === revision) {
      await this.clearDraft();
      this.shell.setStatus('status.saved', 'clean');
    } else {
      this.shell.setStatus('status.saving', 'dirty');
    }
    this.afterSave(written);
  }

  /**
   * Saves the active drawing straight to `path`, no dialog (an agent's save):
   * the drawing is bound to the written file. Keeps the document identity
   * only when the path is the drawing's own. Resolves the saved path.
   */
  async saveToPathNow(path: string): Promise<string> {
    const { shell } = this;
    this.autosave.cancel();
    const tab = shell.activeDrawing();
    if (!tab) throw new Error('no drawing is open');
    const revision = tab.revision;
    const identity = path === tab.path && tab.documentId ? tab.documentId : newDocumentId();
    const text = shell.engine.documentText({ documentId: identity });
    const saved = await hostCall('save_file_to_path', { path, text });
    await this.adoptSave(tab, saved, revision, { text, documentId: identity });
    shell.renderTabs();
    this.afterExplicitSave();
    return saved.path;
  }

  private async clearDraft(): Promise<void> {
    try {
      await hostCall('recovery', { text: '' });
    } catch (error) {
      this.shell.report(error);
    }
  }

  /** Before leaving a drawing, a change still waiting for its autosave is saved now. */
  private async flushAutosave(): Promise<void> {
    if (this.autosave.pending) await this.saveNow({ auto: true });
  }

  /** Leaving a bound drawing for the start tab refreshes its recent entry. */
  private recordActive(): void {
    const path = this.shell.activeDrawing()?.path;
    if (path) this.recordRecent(path);
  }

  async showLauncherNow(): Promise<void> {
    await this.flushAutosave();
    if (!this.shell.onLauncher) this.recordActive();
    await this.shell.showLauncher();
  }

  async activateNow(id: string): Promise<void> {
    if (this.shell.tabs.activeId === id) return;
    await this.flushAutosave();
    if (this.shell.tabs.find(id)?.kind === 'launcher') this.recordActive();
    await this.shell.activate(id);
  }

  // ---- opening ----------------------------------------------------------------------------

  /** Opens a path (or asks with the dialog); resolves whether a drawing is now shown. */
  async openNow(path: string | null): Promise<boolean> {
    const { shell } = this;
    if (path !== null) {
      const open = shell.tabs.findByPath(path);
      if (open) {
        await this.activateNow(open.id);
        return true;
      }
    }
    const opened = await hostCall('open_file', { path });
    if (opened === null) return false;
    const already = shell.tabs.findByPath(opened.path);
    if (already) {
      await this.activateNow(already.id);
      return true;
    }
    const doc = JSON.parse(opened.text) as DrawingDocument;
    const bound = bindsToFile(opened.path, doc);
    await this.flushAutosave();
    const tab = await shell.openDocument({
      doc, path: bound ? opened.path : null, stamp: bound ? opened.stamp : '', name: fileName(opened.path),
    });
    if (!tab) return false;
    if (bound && typeof doc.documentId === 'string') this.savedIdentities.add(doc.documentId);
    if (bound) this.recordRecent(opened.path);
    return true;
  }

  async newNow(): Promise<boolean> {
    await this.flushAutosave();
    const tab = await this.shell.openDocument({
      doc: newDocument(this.shell.settings.defaultBackground), path: null, stamp: '', name: t('doc.untitled'), reuse: false,
    });
    return tab !== null;
  }

  /** A new unbound drawing on a paper (a pristine active tab takes it); resolves null at the tab limit. */
  async newOnPaperNow(background: string, name: string): Promise<EditorTab | null> {
    await this.flushAutosave();
    return this.shell.openDocument({ doc: newDocument(background), path: null, stamp: '', name });
  }

  /** Opens the shipped sample unbound, fitted, under `name`; resolves whether it opened. */
  async exampleNow(name: string = t('doc.sample')): Promise<boolean> {
    let doc: DrawingDocument;
    try {
      if (!this.sampleUrl) throw new Error('no sample');
      const response = await fetch(this.sampleUrl);
      if (!response.ok) throw new Error(String(response.status));
      doc = await response.json() as DrawingDocument;
    } catch {
      this.shell.message(t('status.exampleFailed'));
      return false;
    }
    await this.flushAutosave();
    return (await this.shell.openDocument({ doc: { ...doc, documentId: undefined }, path: null, stamp: '', name, fit: true })) !== null;
  }

  // ---- closing -------------------------------------------------------------------------------

  private ask(tab: EditorTab): Promise<UnsavedChoice> {
    return this.dialog.ask({ name: tab.name });
  }

  /** An explicit save of the active tab; a blocked tab can only be saved as a copy. */
  private saveForClose(tab: EditorTab): Promise<boolean> {
    return this.saveNow({ copy: tab.autoBlocked });
  }

  /** Resolves whether the tab was closed. */
  async closeNow(id: string): Promise<boolean> {
    const { shell } = this;
    const tab = shell.tabs.find(id);
    if (!tab || !shell.tabs.closable(tab)) return false;
    if (shell.tabs.activeId === id) {
      await this.flushAutosave();
      shell.park();
    }
    if (isDirty(tab)) {
      await this.activateNow(id);
      const choice = await this.ask(tab);
      if (choice === 'cancel') return false;
      if (choice === 'save' && !(await this.saveForClose(tab))) return false;
      if (choice === 'discard' && !shell.tabs.drawingTabs.some((other) => other !== tab && isDirty(other))) {
        await this.clearDraft();
      }
    }
    const wasActive = shell.tabs.activeId === id;
    if (wasActive) {
      this.autosave.cancel();
      this.recordActive();
    }
    const index = shell.tabs.remove(id);
    if (shell.tabs.tabs.length === 0) {
      await shell.loadLoose(newDocument(shell.settings.defaultBackground));
      await shell.showLauncher();
    } else if (wasActive) {
      const next = shell.tabs.tabs[Math.min(index, shell.tabs.tabs.length - 1)];
      await shell.activate(next.id);
    } else {
      shell.renderTabs();
    }
    return true;
  }

  async closeOthersNow(id: string): Promise<void> {
    for (const other of [...this.shell.tabs.tabs]) {
      if (other.id === id) continue;
      if (!(await this.closeNow(other.id))) return;
    }
    await this.activateNow(id);
  }

  async closeRightNow(id: string): Promise<void> {
    const index = this.shell.tabs.indexOf(id);
    for (const right of this.shell.tabs.tabs.slice(index + 1)) {
      if (!(await this.closeNow(right.id))) return;
    }
  }

  activate(id: string): Promise<void> { return this.activateNow(id); }
  close(id: string): Promise<boolean> { return this.closeNow(id); }
  closeOthers(id: string): Promise<void> { return this.closeOthersNow(id); }
  closeRight(id: string): Promise<void> { return this.closeRightNow(id); }

  /** The active tab, for `close-tab`. */
  async closeActiveNow(): Promise<void> {
    const id = this.shell.tabs.activeId;
    if (id) await this.closeNow(id);
  }

  // ---- quitting ----------------------------------------------------------------------------------

  /** Asks about unsaved drawings and destroys the window when nothing is left to lose. */
  async quitNow(): Promise<void> {
    const { shell } = this;
    await this.flushAutosave();
    shell.park();
    const dirty = shell.tabs.drawingTabs.filter(isDirty);
    if (dirty.length === 1) {
      const tab = dirty[0];
      await this.activateNow(tab.id);
      const choice = await this.ask(tab);
      if (choice === 'cancel') return;
      if (choice === 'discard') await this.clearDraft();
      if (choice === 'save' && !(await this.saveForClose(tab))) return;
    } else if (dirty.length > 1) {
      const choice = await this.dialog.ask({ count: dirty.length });
      if (choice === 'cancel') return;
      if (choice === 'discard') await this.clearDraft();
      if (choice === 'save') {
        for (const tab of dirty) {
          await this.activateNow(tab.id);
          if (!(await this.saveForClose(tab))) return;
        }
      }
    }
    this.autosave.cancel();
    await shell.stopPresentation();
    await currentWindow.destroy();
  }

  // ---- boot, the open queue and drops ---------------------------------------------------------------

  /** Boot step 5: a recovery draft comes back as a dirty, unbound tab (`stored`: its read, if already asked for). */
  async recoverNow(stored: Promise<string | null> = hostCall('recovery')): Promise<void> {
    const draft = decodeDraft(await stored);
    if (!draft) return;
    const doc = JSON.parse(draft.text) as DrawingDocument;
    const tab = await this.shell.openDocument({ doc, path: null, stamp: '', name: draft.name || t('doc.untitled'), reuse: false });
    if (!tab) return;
    tab.revision = 1;
    this.shell.setStatus('status.recoveredCopy', 'notice');
  }

  /** Opens the queued paths in order, stopping at the first that does not open. */
  async drainOpenQueueNow(): Promise<void> {
    const paths = await hostCall('document_open_queue');
    for (const path of paths) {
      if (!(await this.openNow(path))) return;
    }
  }

  /** Dropped drawings open; dropped pictures go onto the canvas at the drop point. */
  async filesDroppedNow(paths: string[], x: number, y: number): Promise<void> {
    const { shell } = this;
    for (const path of paths) {
      const kind = droppedKind(path);
      if (kind === 'drawing') {
        if (!(await this.openNow(path))) return;
      } else if (kind === 'image') {
        if ((shell.onLauncher || !shell.activeDrawing()) && !(await this.newNow())) return;
        if (!this.placeImage) throw new Error('image placement is not available');
        const dataUrl = await hostCall('dropped_image', { path });
        const rect = shell.layout.paper.getBoundingClientRect();
        await this.placeImage(dataUrlToFile(dataUrl, fileName(path)), { x: x - rect.left, y: y - rect.top });
      }
    }
  }
}
