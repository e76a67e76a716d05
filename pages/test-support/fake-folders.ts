// Linked folders for page tests, kept in memory beside the fake host's files:
// the workspace, listing, search, creation, rename and reveal commands with
// the host's messages for the cases the pages show.

import type { FolderEntry } from '../shared/channel';
import type { FakeHost } from './fake-host';

const DRAWING = /\.(quillmark|driftpad|json)$/i;

export class FakeFolders {
  /** Linked folders of the one workspace. */
  roots: string[] = [];
  /** Every folder that exists below the roots. */
  readonly folders = new Set<string>();
  /** Answers of the next pick-folder dialogs; null cancels. */
  folderDialog: (string | null)[] = [];
  /** When set, reading the workspace list fails with this text (a broken projects file). */
  projectsError: string | null = null;
  readonly revealed: string[] = [];
  /** Folders whose listing waits until the test releases it. */
  private readonly held = new Map<string, { release: () => void; gate: Promise<void> }>();

  constructor(private readonly host: FakeHost) {
    const { handlers } = host;
    handlers.workspace = ({ action, value }) => {
      if (this.projectsError) throw new Error(this.projectsError);
      if (action === 'mount') {
        const chosen = this.folderDialog.shift() ?? null;
        if (chosen !== null && !this.roots.includes(chosen)) this.roots.push(chosen);
      } else if (action === 'unmount') {
        this.roots = this.roots.filter((root) => root !== value);
      }
      return [{ id: 'default', name: '我的工作区', roots: [...this.roots] }];
    };
    handlers.list_folder = ({ path }) => this.list(path);
    handlers.find_drawings = ({ query }) => {
      const needle = query.trim().toLowerCase();
      return [...host.files.keys()].filter((path) => this.inside(path) && this.name(path).toLowerCase().includes(needle)).sort().slice(0, 50);
    };
    handlers.create_subfolder = ({ dirPath, name }) => {
      const path = `${dirPath}/${name}`;
      if (this.folders.has(path)) throw new Error('同名目录已存在');
      this.folders.add(path);
      return path;
    };
    handlers.create_drawing_in_folder = ({ dirPath, name, background }) => {
      if (!name || /[/\\:*?"<>|]/.test(name)) throw new Error('文件名无效');
      const path = `${dirPath}/${DRAWING.test(name) ? name : `${name}.quillmark`}`;
      if (host.files.has(path)) throw new Error('同名画稿已存在');
      host.files.set(path, JSON.stringify({ background: background ?? 'paper', json: { objects: [] }, updatedAt: 1, version: 4 }));
      return path;
    };
    handlers.rename_drawing = ({ path, newName }) => {
      const text = host.files.get(path);
      if (text === undefined) throw new Error('No such file or directory');
      const target = `${path.slice(0, path.lastIndexOf('/'))}/${DRAWING.test(newName) ? newName : newName + path.slice(path.lastIndexOf('.'))}`;
      if (target === path) return path;
      if (host.files.has(target)) throw new Error('同名画稿已存在');
      host.files.delete(path);
      host.files.set(target, text);
      return target;
    };
    handlers.reveal_file = ({ path }) => {
      this.revealed.push(path);
      return null;
    };
  }

  /** The next listings of `path` wait until the returned function is called. */
  hold(path: string): () => void {
    let release = () => {};
    const gate = new Promise<void>((resolve) => { release = resolve; });
    this.held.set(path, { release, gate });
    return () => {
      this.held.delete(path);
      release();
    };
  }

  private name(path: string): string {
    return path.slice(path.lastIndexOf('/') + 1);
  }

  private inside(path: string): boolean {
    return this.roots.some((root) => path === root || path.startsWith(`${root}/`));
  }

  private async list(path: string): Promise<FolderEntry[]> {
    if (!this.inside(path)) throw new Error('目录未挂载');
    if (!this.folders.has(path) && !this.roots.includes(path)) throw new Error('No such file or directory');
    await this.held.get(path)?.gate;
    const childOf = (candidate: string) => candidate.startsWith(`${path}/`) && !candidate.slice(path.length + 1).includes('/');
    const folders = [...this.folders].filter(childOf).sort().map((p) => ({ path: p, name: this.name(p), folder: true }));
    const files = [...this.host.files.keys()].filter(childOf).sort().map((p) => ({ path: p, name: this.name(p), folder: false }));
    return [...folders, ...files];
  }
}
