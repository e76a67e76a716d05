// How drawings' paths are shown: names without our extensions, the "~" form
// of home folders, folders relative to the linked root that holds them.

const DRAWING_EXTENSION = /\.(quillmark|driftpad)$/i;
const ANY_DRAWING_EXTENSION = /\.(quillmark|driftpad|json)$/i;

export function separatorOf(path: string): string {
  return path.includes('\\') && !path.includes('/') ? '\\' : '/';
}

export function lastElement(path: string): string {
  const parts = path.replace(/[\\/]+$/, '').split(/[\\/]/);
  return parts[parts.length - 1] || path;
}

/** The folder holding a path, in its own separator style ("" when it has none). */
export function parentPath(path: string): string {
  const trimmed = path.replace(/[\\/]+$/, '');
  const at = Math.max(trimmed.lastIndexOf('/'), trimmed.lastIndexOf('\\'));
  if (at < 0) return '';
  if (at === 0) return trimmed[0];
  // A drive root keeps its separator: C:\
  if (at === 2 && trimmed[1] === ':') return trimmed.slice(0, 3);
  return trimmed.slice(0, at);
}

/** File names as lists and the tree show them: without ".quillmark" or ".driftpad". */
export function displayName(path: string): string {
  return lastElement(path).replace(DRAWING_EXTENSION, '');
}

/** Recent entries and search results drop ".json" as well. */
export function drawingTitle(path: string): string {
  return lastElement(path).replace(ANY_DRAWING_EXTENSION, '');
}

/** The "~" form: a home folder at the start becomes "~", after the extended-length prefixes are gone. */
export function tildePath(path: string): string {
  let p = path;
  if (/^\\\\\?\\UNC\\/i.test(p)) p = `\\\\${p.slice(8)}`;
  else if (/^\\\\\?\\[a-z]:/i.test(p)) p = p.slice(4);
  const unix = /^\/(?:Users|home)\/[^/]+/i.exec(p);
  if (unix) return `~${p.slice(unix[0].length)}`;
  const windows = /^[a-z]:\\Users\\[^\\]+/i.exec(p);
  if (windows) return `~${p.slice(windows[0].length)}`;
  return p;
}

function components(path: string): string[] {
  return path.split(/[\\/]+/).filter((part) => part !== '');
}

/** Whether `path` equals `root` or lies inside it, compared component by component. */
export function isInside(path: string, root: string): boolean {
  const a = components(path);
  const b = components(root);
  if (b.length > a.length) return false;
  // An absolute Unix path keeps its leading root on both sides.
  if (path.startsWith('/') !== root.startsWith('/')) return false;
  return b.every((part, i) => part === a[i]);
}

/**
 * A found drawing's folder as the search shows it: the name of the linked
 * root that holds it followed by the rest of the path, else the folder path.
 */
export function folderLabel(path: string, roots: readonly string[]): string {
  const folder = parentPath(path);
  const root = roots.filter((candidate) => isInside(folder, candidate))
    .sort((a, b) => components(b).length - components(a).length)[0];
  if (!root) return folder;
  const rest = components(folder).slice(components(root).length);
  return [lastElement(root), ...rest].join(separatorOf(path));
}

/** Joins a folder and a name with the folder's separator. */
export function joinPath(folder: string, name: string): string {
  const separator = separatorOf(folder);
  return folder.endsWith(separator) ? `${folder}${name}` : `${folder}${separator}${name}`;
}

