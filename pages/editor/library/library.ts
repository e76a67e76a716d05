import { t } from '../../shared/i18n';
import type { DocumentLifecycle } from '../lifecycle/documents';
import type { EditorShell } from '../shell/editor-shell';
import { hostCall } from '../../shared/host-call';
import { askName } from './name-prompt';
import { displayName, lastElement } from './paths';
import { RecentStore } from './recent-store';
import { drawingThumbnail } from './thumbnail';
import { Workspaces } from './workspaces';
import { storage } from '../shell/settings-record';

export type LibraryChange = 'recent' | 'tree';

/**
 * The drawings the page knows besides its tabs: the recent and starred lists
 * and the linked folders, with the operations the start screen, the sidebar
 * and the command search share (open, star, create, rename, reveal, copy).
 */
export class Library {
  readonly recent = new RecentStore(storage());
  readonly workspaces = new Workspaces();
  private readonly listeners = new Set<(change: LibraryChange) => void>();

  constructor(readonly shell: EditorShell, readonly documents: DocumentLifecycle) {
    documents.recordRecent = (path) => this.record(path);
    documents.afterExplicitSave = () => this.changed('tree');
    this.workspaces.onChange(() => this.changed('tree'));
  }

  onChange(listener: (change: LibraryChange) => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  changed(change: LibraryChange): void {
    for (const listener of [...this.listeners]) listener(change);
  }

  /** The active drawing's recent entry with its paper and a thumbnail of what is shown. */
  record(path: string): void {
    const { engine } = this.shell;
    this.recent.record(path, { background: engine.background, thumb: drawingThumbnail(engine) });
    this.changed('recent');
  }

  /** Reads the linked folders; a broken list is reported and leaves the lists empty but usable. */
  async readWorkspaces(): Promise<void> {
    try {
      await this.workspaces.read();
    } catch (error) {
      this.shell.report(error);
    }
  }

  async mount(): Promise<void> {
    await this.workspaces.mount();
  }

  /** Opens a drawing from a list; from the start screen a drawing that fails to open leaves the recent list. */
  async open(path: string, options: { fromStartScreen?: boolean } = {}): Promise<boolean> {
    let opened = false;
    let failure: unknown = null;
    await this.shell.guard.run(async () => {
      try {
        opened = await this.documents.openNow(path);
      } catch (error) {
        failure = error;
      }
    });
    if (failure === null) return opened;
    if (options.fromStartScreen) {
      this.recent.remove(path);
      this.changed('recent');
      this.shell.message(t('launcher.missingFile'));
    } else {
      this.shell.report(failure);
    }
    return false;
  }

  toggleStar(path: string): void {
    this.recent.toggleStar(path);
    this.changed('recent');
  }

  removeRecent(path: string): void {
    this.recent.remove(path);
    this.changed('recent');
  }

  clearRecent(): void {
    this.recent.clear();
    this.changed('recent');
  }

  async reveal(path: string): Promise<void> {
    await hostCall('reveal_file', { path });
  }

  async copyPath(path: string, messageKey: 'tree.copyPath' | 'ui.pathCopied'): Promise<void> {
    await navigator.clipboard.writeText(path);
    this.shell.message(t(messageKey));
  }

  private ask(titleKey: 'tree.newDrawing' | 'tree.newFolder' | 'tree.rename', initial: string): Promise<string | null> {
    return askName(this.shell.layout.dialogLayer, t(titleKey), initial);
  }

  /** Asks for a name, creates the drawing in the folder and opens it. */
  async newDrawingIn(dirPath: string): Promise<void> {
    const name = await this.ask('tree.newDrawing', t('doc.untitled'));
    if (name === null) return;
    const path = await hostCall('create_drawing_in_folder', {
      dirPath, name: name.trim(), background: this.shell.settings.defaultBackground,
    });
    this.changed('tree');
    await this.open(path);
  }

  async newFolderIn(dirPath: string): Promise<void> {
    const name = await this.ask('tree.newFolder', t('tree.folder'));
    if (name === null) return;
    await hostCall('create_subfolder', { dirPath, name: name.trim() });
    this.changed('tree');
  }

  /** Renames a drawing on disk; the lists and a tab holding it follow. */
  async rename(path: string): Promise<void> {
    const current = displayName(path);
    const name = await this.ask('tree.rename', current);
    if (name === null || name.trim() === current) return;
    const newPath = await hostCall('rename_drawing', { path, newName: name.trim() });
    this.recent.rename(path, newPath);
    const { shell } = this;
    const tab = shell.tabs.findByPath(path);
    if (tab) {
      tab.path = newPath;
      tab.name = lastElement(newPath);
      if (tab === shell.activeDrawing()) shell.setStatus('status.renamed', shell.status.state);
      else shell.renderTabs();
    }
    this.changed('recent');
    this.changed('tree');
    shell.message(t('status.renamedTo', { name: displayName(newPath) }));
  }
}
