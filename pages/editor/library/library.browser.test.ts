import { beforeEach, describe, expect, it, vi } from 'vitest';
import { userEvent } from 'vitest/browser';
import { drawing } from '../../test-support/fake-host';
import { FakeFolders } from '../../test-support/fake-folders';
import { editorOnFakeHost } from '../../test-support/editor-on-fake-host';
import { RECENT_KEY, STARRED_KEY } from './recent-store';
import '../editor.css';

const page = editorOnFakeHost();
let folders: FakeFolders;
beforeEach(() => {
  folders = new FakeFolders(page.host);
});

const q = (selector: string) => document.querySelector<HTMLElement>(selector);
const all = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const texts = (selector: string) => all(selector).map((e) => e.textContent?.trim());
const message = () => (q('.message-strip')!.hidden ? null : q('.message-strip')!.textContent);
const tabNames = () => texts('.tab .tab-label');

/** A linked folder /r with a subfolder and drawings, opened on the start tab. */
async function bootWithFolder() {
  const { host } = page;
  host.settings = { ...host.settings, launchMode: 'launcher' };
  folders.roots = ['/r'];
  folders.folders.add('/r/sub');
  host.files.set('/r/Alpha.quillmark', drawing(1));
  host.files.set('/r/beta.quillmark', drawing(2));
  host.files.set('/r/sub/deep.quillmark', drawing(1));
  const editor = await page.boot();
  await expect.poll(() => texts('.start-root')).toEqual(['r']);
  return editor;
}

async function answerName(name: string): Promise<void> {
  await expect.poll(() => q('.name-input')).not.toBeNull();
  await userEvent.clear(q('.name-input')!);
  await userEvent.type(q('.name-input')!, `${name}{Enter}`);
}

describe('start screen', () => {
  it('lists recent drawings in cards or a list, sorted and filtered, and stores the layout choice', async () => {
    localStorage.setItem(RECENT_KEY, JSON.stringify([
      { path: '/r/beta.quillmark', name: 'beta', openedAt: Date.now() - 5 * 60_000 },
      { path: '/r/Alpha.quillmark', name: 'Alpha', openedAt: Date.now() - 3 * 3_600_000, background: 'slate' },
    ]));
    await bootWithFolder();
    expect(q('.start-section-title')!.textContent).toBe('Recent');
    expect(texts('.drawing-name')).toEqual(['beta', 'Alpha']);
    expect(texts('.drawing-time')).toEqual(['5m ago', '3h ago']);
    expect(q('.drawing-item:nth-child(2) .drawing-preview')!.dataset.paperSample).toBe('slate');
    expect(texts('.start-nav-item .start-count')).toEqual(['2', '0']);

    await userEvent.click(q('[data-sort="name"]')!);
    expect(texts('.drawing-name')).toEqual(['Alpha', 'beta']);
    await userEvent.click(q('[data-layout="list"]')!);
    await expect.poll(() => page.host.callsOf('save_settings').at(-1)?.settings).toMatchObject({ launcherView: 'list' });
    expect(q('.start-content')!.dataset.layout).toBe('list');

    await userEvent.type(q('.start-filter-input')!, 'zzz');
    expect(q('.start-empty')!.textContent).toBe('No recent drawings match the filter.');
    expect(q('.quick-start')).toBeNull();
  });

  it('stars a drawing that is not recent, and a missing recent file leaves the list with the message', async () => {
    localStorage.setItem(RECENT_KEY, JSON.stringify([{ path: '/r/gone.quillmark', name: 'gone', openedAt: Date.now() }]));
    await bootWithFolder();
    await userEvent.click(q('.drawing-item[data-path="/r/gone.quillmark"]')!);
    await expect.poll(() => message()).toBe('The drawing could not be opened and was removed from the list.');
    expect(JSON.parse(localStorage.getItem(RECENT_KEY)!)).toEqual([]);
    expect(q('.start-empty')!.textContent).toBe('No recent drawings yet. Create one to get started.');

    await userEvent.click(q('.start-root')!);
    await expect.poll(() => texts('.drawing-name')).toEqual(['Alpha', 'beta']);
    q('.drawing-item[data-path="/r/beta.quillmark"] .item-star')!.click();
    expect(JSON.parse(localStorage.getItem(STARRED_KEY)!)).toEqual(['/r/beta.quillmark']);
    await userEvent.click(q('[data-section="starred"]')!);
    expect(texts('.drawing-name')).toEqual(['beta']);
    expect(texts('.drawing-time')).toEqual(['']);
  });

  it('browses folders, creates a drawing there with New Here and drops a listing that answers late', async () => {
    const e = await bootWithFolder();
    await userEvent.click(q('.start-root')!);
    await expect.poll(() => texts('.folder-chip')).toEqual(['sub']);
    await userEvent.click(q('.folder-chip')!);
    await expect.poll(() => texts('.drawing-name')).toEqual(['deep']);
    expect(q('.start-subtitle')!.textContent).toBe('/r/sub');
    expect(q('.folder-back')!.textContent!.trim()).toBe('r');

    await userEvent.click(all('.folder-action')[0]);
    await answerName('Plan');
    await expect.poll(() => e.shell.activeDrawing()?.path).toBe('/r/sub/Plan.quillmark');
    expect(page.host.callsOf('create_drawing_in_folder')).toEqual([{ dirPath: '/r/sub', name: 'Plan', background: 'paper' }]);
    expect(JSON.parse(localStorage.getItem(RECENT_KEY)!)[0].path).toBe('/r/sub/Plan.quillmark');

    // A slow listing of the folder must not overwrite the section shown after it.
    await userEvent.keyboard('{Control>}{Shift>}w{/Shift}{/Control}');
    await expect.poll(() => q('.start-screen')!.hidden).toBe(false);
    const release = folders.hold('/r');
    await userEvent.click(q('.start-root')!);
    await userEvent.click(q('[data-section="starred"]')!);
    release();
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(q('.start-section-title')!.textContent).toBe('Starred');
    expect(q('.folder-bar')).toBeNull();
    expect(q('.drawing-item')).toBeNull();
  });

  it('moves the keyboard focus with wrap-around and opens the first match from the filter', async () => {
    localStorage.setItem(RECENT_KEY, JSON.stringify([
      { path: '/r/beta.quillmark', name: 'beta', openedAt: Date.now() },
      { path: '/r/Alpha.quillmark', name: 'Alpha', openedAt: Date.now() - 1000 },
    ]));
    const e = await bootWithFolder();
    await userEvent.keyboard('{ArrowUp}');
    expect(q('.focused')!.dataset.path).toBe('/r/Alpha.quillmark');
    await userEvent.keyboard('{ArrowDown}');
    expect(q('.focused')!.dataset.navItem).toBe('template');
    await userEvent.keyboard('/');
    expect(document.activeElement).toBe(q('.start-filter-input'));
    await userEvent.keyboard('alp{Enter}');
    await expect.poll(() => e.shell.activeDrawing()?.path).toBe('/r/Alpha.quillmark');
    expect(tabNames()).toEqual(['Start', 'Alpha']);
  });

  it('keeps the lists usable when the projects list cannot be read', async () => {
    folders.projectsError = 'expected value at line 1 column 1';
    page.host.settings = { ...page.host.settings, launchMode: 'launcher' };
    await page.boot();
    await expect.poll(() => message()).toBe('expected value at line 1 column 1');
    expect(texts('.start-empty-mount')).toEqual(['Link a local folder']);
    folders.projectsError = null;
    folders.folderDialog = ['/linked'];
    folders.folders.add('/linked');
    await userEvent.click(q('.start-empty-mount')!);
    await expect.poll(() => texts('.start-root')).toEqual(['linked']);
  });
});

describe('sidebar', () => {
  it('expands folders on demand, filters without storing expansion, and marks open drawings', async () => {
    const e = await bootWithFolder();
    await userEvent.keyboard('{Control>}\\{/Control}');
    await expect.poll(() => texts('.sidebar .tree-name')).toEqual(['r', 'sub', 'Alpha', 'beta']);
    await userEvent.click(q('.tree-folder[data-path="/r/sub"] > .tree-row')!);
    await expect.poll(() => texts('.sidebar .tree-name')).toEqual(['r', 'sub', 'deep', 'Alpha', 'beta']);
    expect(localStorage.getItem('expanded:default:/r/sub')).toBe('yes');
    await userEvent.click(q('.tree-folder[data-path="/r/sub"] > .tree-row')!);
    expect(localStorage.getItem('expanded:default:/r/sub')).toBe('no');

    await userEvent.type(q('.sidebar-filter')!, 'DEE');
    await expect.poll(() => texts('.sidebar .tree-name')).toEqual(['r', 'sub', 'deep']);
    expect(localStorage.getItem('expanded:default:/r/sub')).toBe('no');
    await userEvent.keyboard('{Escape}');
    await expect.poll(() => texts('.sidebar .tree-name')).toEqual(['r', 'sub', 'Alpha', 'beta']);

    await userEvent.click(q('.file-row[data-path="/r/beta.quillmark"]')!);
    await expect.poll(() => e.shell.activeDrawing()?.path).toBe('/r/beta.quillmark');
    expect(q('.sidebar')!.hidden).toBe(true);
    await userEvent.keyboard('{Control>}\\{/Control}');
    await expect.poll(() => q('.file-row[data-path="/r/beta.quillmark"]')?.getAttribute('aria-current')).toBe('true');
    expect(q('.file-row[data-path="/r/beta.quillmark"] .tree-dot')!.hidden).toBe(false);
    expect(q('.file-row[data-path="/r/Alpha.quillmark"] .tree-dot')!.hidden).toBe(true);
  });

  it('renames a drawing from its menu; the tab, recent and starred lists follow', async () => {
    const e = await bootWithFolder();
    await e.library.library.open('/r/beta.quillmark');
    e.library.library.toggleStar('/r/beta.quillmark');
    await userEvent.keyboard('{Control>}\\{/Control}');
    await expect.poll(() => q('.file-row[data-path="/r/beta.quillmark"]')).not.toBeNull();
    await userEvent.click(q('.file-row[data-path="/r/beta.quillmark"]')!, { button: 'right' });
    await userEvent.click(all('.sidebar-item-menu button')[1]);
    await answerName('gamma');
    await expect.poll(() => message()).toBe('Renamed to “gamma”');
    expect(e.shell.activeDrawing()!.path).toBe('/r/gamma.quillmark');
    expect(tabNames()).toContain('gamma');
    expect(q('.document-status')!.textContent).toBe('Renamed');
    expect(JSON.parse(localStorage.getItem(RECENT_KEY)!)[0]).toMatchObject({ path: '/r/gamma.quillmark', name: 'gamma' });
    expect(JSON.parse(localStorage.getItem(STARRED_KEY)!)).toEqual(['/r/gamma.quillmark']);
    await expect.poll(() => texts('.sidebar .file-row .tree-name')).toEqual(['Alpha', 'gamma']);
  });

  it('unlinks a root only on a second click within three seconds; a pinned sidebar stays open', async () => {
    await bootWithFolder();
    await userEvent.keyboard('{Control>}\\{/Control}');
    await expect.poll(() => q('.tree-unlink')).not.toBeNull();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    q('.tree-unlink')!.click();
    expect(q('.tree-unlink')!.title).toBe('Click again to unlink');
    vi.advanceTimersByTime(3001);
    expect(q('.tree-unlink')!.title).toBe('Unlink folder');
    q('.tree-unlink')!.click();
    vi.advanceTimersByTime(1000);
    q('.tree-unlink')!.click();
    vi.useRealTimers();
    await expect.poll(() => texts('.sidebar .tree-add-folder')).toEqual(['Link a Folder']);
    expect(page.host.callsOf('workspace').filter((call) => call.action === 'unmount')).toEqual([{ action: 'unmount', id: 'default', value: '/r' }]);

    await userEvent.click(q('[data-action="sidebar-pin"]')!);
    expect(localStorage.getItem('studio-sidebar-pinned')).toBe('true');
    expect(q('[data-action="sidebar-pin"]')!.title).toBe('Unpin sidebar');
    q('.start-content')!.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0 }));
    expect(q('.sidebar')!.hidden).toBe(false);
    await userEvent.click(q('[data-action="sidebar-pin"]')!);
    q('.start-content')!.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, button: 0 }));
    expect(q('.sidebar')!.hidden).toBe(true);
  });
});

describe('command search', () => {
  it('finds drawings by part of their name after the pause and opens the first with Enter', async () => {
    const e = await bootWithFolder();
    await userEvent.keyboard('{Control>}k{/Control}');
    await expect.poll(() => texts('.search-title')).toEqual(['Alpha', 'beta', 'deep']);
    expect(texts('.search-detail')).toEqual(['r', 'r', 'r/sub']);
    await userEvent.type(q('.search-input')!, 'EE');
    // The drawing first, then the commands (here two templates) the query also matches.
    await expect.poll(() => texts('.search-title')).toEqual(['deep', 'Weekly Plan', 'Meeting Notes']);
    await userEvent.keyboard('{Enter}');
    await expect.poll(() => e.shell.activeDrawing()?.path).toBe('/r/sub/deep.quillmark');
    expect(q('.search-backdrop')!.hidden).toBe(true);

    await userEvent.keyboard('{Control>}p{/Control}');
    await userEvent.type(q('.search-input')!, 'actual');
    await expect.poll(() => texts('.search-title')).toEqual(['Actual size']);
    await userEvent.type(q('.search-input')!, 'qqq');
    await expect.poll(() => texts('.search-empty')).toEqual(['No results']);
    await userEvent.keyboard('{Escape}');
    expect(q('.search-backdrop')!.hidden).toBe(true);
  });

  it('lists the open tabs first and moves through the results with wrap-around', async () => {
    const e = await bootWithFolder();
    await e.library.library.open('/r/beta.quillmark');
    await userEvent.click(q('[data-action="search"]')!);
    await expect.poll(() => texts('.search-title')).toEqual(['Start', 'beta.quillmark', 'Alpha', 'beta', 'deep']);
    expect(texts('.search-detail').slice(0, 2)).toEqual(['Open tab', 'Current tab · /r/beta.quillmark']);
    await userEvent.keyboard('{ArrowUp}');
    expect(document.activeElement!.textContent).toContain('deep');
    await userEvent.keyboard('{ArrowDown}');
    expect(document.activeElement!.textContent).toContain('Start');
    await userEvent.keyboard('{Enter}');
    await expect.poll(() => e.shell.onLauncher).toBe(true);
  });
});
