import type { FolderEntry, Workspace } from '../../shared/channel';
import { hostCall } from '../../shared/host-call';

export type Project = Workspace;
export type FileEntry = FolderEntry;

function asProjects(value: unknown): Project[] {
  if (!Array.isArray(value)) return [];
  return value.filter((p): p is Project => !!p && typeof p === 'object' && typeof p.id === 'string' && Array.isArray(p.roots))
    .map((p) => ({ id: p.id, name: String(p.name ?? ''), roots: p.roots.filter((root): root is string => typeof root === 'string') }));
}

/**
 * The page's copy of the host's workspace list. The roots of all projects are
 * shown together, each once, in order; the current project is the first one.
 */
export class Workspaces {
  private projects: Project[] = [];
  private readonly listeners = new Set<() => void>();
  /** A project the agent asked to select; it goes first until the list changes. */
  private preferredId: string | null = null;

  get list(): readonly Project[] { return this.projects; }

  get currentId(): string {
    const preferred = this.preferredId && this.projects.find((p) => p.id === this.preferredId);
    return preferred ? preferred.id : (this.projects[0]?.id ?? 'default');
  }

  get roots(): string[] {
    return [...new Set(this.projects.flatMap((project) => project.roots))];
  }

  onChange(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  select(id: string): void {
    this.preferredId = id;
  }

  private async apply(action: 'read' | 'mount' | 'unmount', value = ''): Promise<void> {
    this.projects = asProjects(await hostCall('workspace', { action, id: this.currentId, value }));
    for (const listener of [...this.listeners]) listener();
  }

  read(): Promise<void> { return this.apply('read'); }

  /** Links a folder the user picks (a cancelled dialog changes nothing). */
  mount(): Promise<void> { return this.apply('mount'); }

  unmount(root: string): Promise<void> { return this.apply('unmount', root); }
}

export function listFolder(path: string): Promise<FileEntry[]> {
  return hostCall('list_folder', { path });
}

export function findDrawings(query: string): Promise<string[]> {
  return hostCall('find_drawings', { id: '*', query });
}
