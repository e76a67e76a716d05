import { describe, expect, it, vi } from 'vitest';
import { userEvent } from 'vitest/browser';
import { editorOnFakeHost } from '../../test-support/editor-on-fake-host';
import { drawing, emitHostEvent } from '../../test-support/fake-host';
import type { BootedEditor } from '../boot';
import '../editor.css';

const page = editorOnFakeHost();
const boot = () => page.boot();

const q = (selector: string) => document.querySelector<HTMLElement>(selector);
const tabNames = () => [...document.querySelectorAll('.tab .tab-label')].map((e) => e.textContent);
const badge = () => (q('.status-badge')!.hidden ? null : q('.status-badge')!.textContent);
const message = () => (q('.message-strip')!.hidden ? null : q('.message-strip')!.textContent);
const idle = async () => { await page.editor!.shell.queue.run(() => undefined); };

/** A change the way the user makes one: panning the view. */
function pan(e: BootedEditor, dx = 30): void {
  const view = e.shell.engine.view;
  e.shell.engine.setView({ ...view, x: view.x + dx });
}

describe('boot', () => {
  it('reopens a recovery draft as a dirty unbound tab; document-open drains the queue', async () => {
    page.host.draft = JSON.stringify({ name: 'Sketch', text: drawing(2, 4, 'doc-1') });
    const e = await boot();
    expect(tabNames()).toEqual(['Sketch']);
    const recovered = e.shell.tabs.tabs[0];
    expect([recovered.path, recovered.revision, recovered.savedRevision]).toEqual([null, 1, 0]);
    expect(badge()).toBe('Draft recovered');
    expect(q('.document-status')!.textContent).toBe('Draft recovered. You can save a copy.');
    expect(page.host.draft).not.toBeNull();

    page.host.files.set('/w/plan.quillmark', drawing(1));
    page.host.files.set('/w/gone.quillmark', drawing(1));
    page.host.queue = ['/w/plan.quillmark', '/w/missing.quillmark', '/w/gone.quillmark'];
    emitHostEvent('document-open', null);
    await expect.poll(() => message()).toBe('No such file or directory');
    expect(tabNames()).toEqual(['Sketch', 'plan']);
    expect(e.shell.activeDrawing()!.path).toBe('/w/plan.quillmark');
    expect(badge()).toBeNull();
  });

  it('shows the start tab in launcher mode and a new drawing otherwise', async () => {
    page.host.settings = { ...page.host.settings, launchMode: 'launcher' };
    await boot();
    expect(tabNames()).toEqual(['Start']);
    expect(q('.start-screen')!.hidden).toBe(false);
    expect(q('.tab-close')).toBeNull();
    page.editor!.dispose();
    page.host.settings = { ...page.host.settings, launchMode: 'blank' };
    document.body.innerHTML = '<div id="app"></div>';
    await boot();
    expect(tabNames()).toEqual(['Untitled']);
    expect(document.title).toBe('Untitled — Quillmark');
  });
});

describe('a drawing still loading', () => {
  const words = (length: number) => 'lorem ipsum dolor sit amet '.repeat(Math.ceil(length / 27)).slice(0, length);
  const large = JSON.stringify({ version: 4, json: { objects: Array.from({ length: 3_000 }, (_, i) => (
    { type: 'Textbox', left: (i % 50) * 320, top: Math.floor(i / 50) * 400, width: 300, fontSize: 16, text: words(1_500) })) } });

  it.each([
    ['a later open from outside', async () => {
      page.host.queue = ['/w/small.quillmark'];
      emitHostEvent('document-open', null);
    }],
    ['Ctrl+O', async () => {
      page.host.openDialog = ['/w/small.quillmark'];
      await userEvent.keyboard('{Control>}o{/Control}');
    }],
  ])('gives way to %s: the load is given up quietly and the other drawing opens', async (_name, later) => {
    const e = await boot();
    page.host.files.set('/w/large.quillmark', large);
    page.host.files.set('/w/small.quillmark', drawing(2));
    page.host.queue = ['/w/large.quillmark'];
    emitHostEvent('document-open', null);
    await expect.poll(() => e.shell.engine.loading).toBe(true);
    await later();
    await expect.poll(() => e.shell.activeDrawing()?.path).toBe('/w/small.quillmark');
    await idle();
    expect(tabNames()).toEqual(['small']);
    expect(e.shell.engine.canvas.getObjects()).toHaveLength(2);
    expect([message(), e.shell.guard.busy, e.shell.engine.loading]).toEqual([null, false, false]);
  });

  it('gives way to Ctrl+Tab: the earlier tab comes back as it was', async () => {
    const e = await boot();
    page.host.files.set('/w/small.quillmark', drawing(2));
    page.host.files.set('/w/large.quillmark', large);
    page.host.queue = ['/w/small.quillmark'];
    emitHostEvent('document-open', null);
    await expect.poll(() => e.shell.activeDrawing()?.path).toBe('/w/small.quillmark');
    pan(e);
    await idle();
    const before = JSON.stringify(e.shell.engine.serializeCanvas());
    page.host.queue = ['/w/large.quillmark'];
    emitHostEvent('document-open', null);
    await expect.poll(() => e.shell.engine.loading).toBe(true);
    await userEvent.keyboard('{Control>}{Tab}{/Control}');
    await expect.poll(() => e.shell.engine.loading).toBe(false);
    await idle();
    expect(e.shell.activeDrawing()?.path).toBe('/w/small.quillmark');
    expect(JSON.stringify(e.shell.engine.serializeCanvas())).toBe(before);
    expect([tabNames(), message()]).toEqual([['small'], null]);
  });
});

describe('saving', () => {
  it('autosaves a bound drawing 400 ms after the last change, with the draft written first and cleared after', async () => {
    page.host.files.set('/w/a.quillmark', drawing(1, 4, 'doc-a'));
    page.host.queue = ['/w/a.quillmark'];
    const e = await boot();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    pan(e);
    await vi.advanceTimersByTimeAsync(300);
    pan(e);
    await vi.advanceTimersByTimeAsync(300);
    expect(page.host.callsOf('save_file')).toHaveLength(0);
    expect(tabNames()).toEqual(['a']);
    expect(q('.tab-dirty')).not.toBeNull();
    await vi.advanceTimersByTimeAsync(120);
    vi.useRealTimers();
    await idle();
    const saves = page.host.callsOf('save_file');
    expect(saves).toHaveLength(1);
    expect(saves[0]).toMatchObject({ path: '/w/a.quillmark', stamp: page.host.stamp(drawing(1, 4, 'doc-a')), name: 'a.quillmark' });
    const written = JSON.parse(page.host.files.get('/w/a.quillmark')!);
    expect([written.version, written.documentId, written.viewport.x]).toEqual([4, 'doc-a', 60]);
    const order = page.host.calls.map((c) => c.cmd).filter((c) => c === 'recovery' || c === 'save_file');
    expect(order.slice(-3)).toEqual(['recovery', 'save_file', 'recovery']);
    expect(page.host.draft).toBeNull();
    expect(q('.document-status')!.textContent).toBe('Saved to disk');
    expect(q('.tab-dirty')).toBeNull();
  });

  it('blocks disk writes after a conflict until Save Copy binds a new file', async () => {
    page.host.files.set('/w/b.quillmark', drawing(1, 4, 'doc-b'));
    page.host.queue = ['/w/b.quillmark'];
    const e = await boot();
    page.host.files.set('/w/b.quillmark', drawing(3));
    pan(e);
    await e.documents.saveNow({ auto: true });
    expect(message()).toBe('磁盘版本已更改，请另存副本');
    expect(badge()).toBe('Save failed');
    expect(q('.document-status')!.textContent).toBe('Could not save to disk. You can save a copy.');
    const saveCalls = page.host.callsOf('save_file').length;
    pan(e);
    await e.documents.saveNow({ auto: true });
    expect(page.host.callsOf('save_file')).toHaveLength(saveCalls);
    expect(page.host.files.get('/w/b.quillmark')).toBe(drawing(3));
    expect(JSON.parse(page.host.draft!).name).toBe('b.quillmark');

    page.host.saveDialog = ['/w/b copy.quillmark'];
    await e.shell.dispatcher.run('save-as');
    await idle();
    const copy = JSON.parse(page.host.files.get('/w/b copy.quillmark')!);
    expect(copy.documentId).not.toBe('doc-b');
    const tab = e.shell.activeDrawing()!;
    expect([tab.path, tab.autoBlocked, tab.name]).toEqual(['/w/b copy.quillmark', false, 'b copy.quillmark']);
    expect(badge()).toBeNull();
    pan(e);
    await e.documents.saveNow({ auto: true });
    expect(page.host.callsOf('save_file').at(-1)!.path).toBe('/w/b copy.quillmark');
  });

  it('Mod+S on a clean bound drawing writes nothing and says it is saved; on an unbound one it asks', async () => {
    page.host.files.set('/w/c.quillmark', drawing(1, 4, 'doc-c'));
    page.host.queue = ['/w/c.quillmark'];
    await boot();
    await userEvent.keyboard('{Control>}s{/Control}');
    await idle();
    expect(page.host.callsOf('save_file')).toHaveLength(0);
    expect(q('.document-status')!.textContent).toBe('Saved to disk');

    await page.editor!.shell.dispatcher.run('new');
    page.host.saveDialog = [null];
    await userEvent.keyboard('{Control>}s{/Control}');
    await idle();
    expect(page.host.callsOf('save_file').at(-1)).toMatchObject({ path: null, name: 'Untitled.quillmark' });
    expect(page.editor!.shell.activeDrawing()!.path).toBeNull();
  });
});

describe('opening', () => {
  it('binds only version 4 drawings in our extensions; the same .json twice gives two copies', async () => {
    page.host.files.set('/w/old.quillmark', drawing(1, 3));
    page.host.files.set('/w/data.json', drawing(1));
    page.host.files.set('/w/new.quillmark', drawing(1));
    const e = await boot();
    for (const path of ['/w/old.quillmark', '/w/data.json', '/w/data.json', '/w/new.quillmark', '/w/new.quillmark']) {
      await e.documents.openNow(path);
    }
    // The pristine first tab was reused by the first open.
    expect(e.shell.tabs.tabs.map((t) => [t.name, t.path])).toEqual([
      ['old.quillmark', null], ['data.json', null], ['data.json', null], ['new.quillmark', '/w/new.quillmark'],
    ]);
    expect(page.host.callsOf('open_file').filter((a) => a.path === '/w/new.quillmark')).toHaveLength(1);
  });

  it('keeps everything as it was when a drawing cannot be read', async () => {
    page.host.files.set('/w/broken.quillmark', '{"version":4,"json":{"objects":"no"}}');
    page.host.files.set('/w/text.quillmark', 'not json');
    const e = await boot();
    pan(e);
    const before = e.shell.tabs.tabs.map((t) => t.id);
    await e.shell.guard.run(() => e.documents.openNow('/w/broken.quillmark'));
    expect(message()).toBe('Error: Invalid canvas JSON');
    await e.shell.guard.run(() => e.documents.openNow('/w/text.quillmark'));
    expect(message()).toMatch(/^Error: /);
    expect(e.shell.tabs.tabs.map((t) => t.id)).toEqual(before);
    expect(e.shell.activeDrawing()!.revision).toBe(1);
  });

  it('enforces the tab limit, reusing only a pristine tab; the start tab does not count', async () => {
    page.host.settings = { ...page.host.settings, maxOpenTabs: 1, launchMode: 'launcher' };
    for (const name of ['x', 'y', 'z']) page.host.files.set(`/w/${name}.quillmark`, drawing(1));
    const e = await boot();
    await e.shell.dispatcher.run('new');
    expect(tabNames()).toEqual(['Start', 'Untitled']);
    await e.shell.guard.run(() => e.documents.openNow('/w/x.quillmark'));
    expect(tabNames()).toEqual(['Start', 'x']);
    await e.shell.guard.run(() => e.documents.openNow('/w/y.quillmark'));
    expect(tabNames()).toEqual(['Start', 'x']);
    expect(message()).toBe('Open tab limit reached (1). Close a tab or raise the limit in Settings → General.');
    emitHostEvent('settings-changed', { ...page.host.settings, maxOpenTabs: 250 });
    expect(e.shell.settings.maxOpenTabs).toBe(100);
    await e.shell.guard.run(() => e.documents.openNow('/w/y.quillmark'));
    expect(tabNames()).toEqual(['Start', 'x', 'y']);
  });
});

describe('closing and quitting', () => {
  async function threeDirtyTabs(): Promise<BootedEditor> {
    page.host.files.set('/w/one.quillmark', drawing(1));
    page.host.files.set('/w/two.quillmark', drawing(1));
    page.host.queue = ['/w/one.quillmark', '/w/two.quillmark'];
    page.host.settings = { ...page.host.settings, autoSave: false };
    const e = await boot();
    await e.shell.dispatcher.run('new');
    for (const tab of [...e.shell.tabs.tabs]) {
      await e.documents.activateNow(tab.id);
      pan(e);
    }
    return e;
  }

  it('asks once for several dirty drawings; Save All stops at a cancelled save dialog', async () => {
    const e = await threeDirtyTabs();
    expect(tabNames()).toEqual(['one', 'two', 'Untitled']);
    const quitting = e.shell.dispatcher.run('quit');
    await expect.poll(() => q('.unsaved-dialog h2')?.textContent).toBe('3 drawings have unsaved changes');
    expect(document.activeElement?.textContent).toBe('Save All');
    page.host.saveDialog = [null];
    await userEvent.click(q('.dialog-button.save')!);
    await quitting;
    expect(page.host.callsOf('save_file').map((a) => a.path)).toEqual(['/w/one.quillmark', '/w/two.quillmark', null]);
    expect(page.host.shellOps.some((op) => op.op === 'destroy')).toBe(false);
    expect(e.shell.tabs.tabs.filter((t) => t.revision !== t.savedRevision).map((t) => t.name)).toEqual(['Untitled']);

    // A close request asks again; Escape cancels; a discard quits.
    emitHostEvent('window-close-requested', null);
    await expect.poll(() => q('.unsaved-dialog h2')?.textContent).toBe('Save changes to “Untitled”?');
    await userEvent.keyboard('{Escape}');
    await expect.poll(() => q('.unsaved-dialog')).toBeNull();
    await idle();
    expect(page.host.shellOps.some((op) => op.op === 'destroy')).toBe(false);
    const again = e.shell.dispatcher.run('quit');
    await expect.poll(() => q('.unsaved-dialog')).not.toBeNull();
    await userEvent.click(q('.dialog-button.discard')!);
    await again;
    expect(page.host.shellOps.some((op) => op.op === 'destroy')).toBe(true);
    expect(page.host.draft).toBeNull();
  });

  it('discarding one dirty tab keeps the draft while another is dirty; closing the last drawing shows the start tab', async () => {
    const e = await threeDirtyTabs();
    page.host.draft = 'kept';
    const closing = e.shell.dispatcher.run('close-tab');
    await expect.poll(() => q('.unsaved-dialog h2')?.textContent).toBe('Save changes to “Untitled”?');
    await userEvent.click(q('.dialog-button.discard')!);
    await closing;
    expect(tabNames()).toEqual(['one', 'two']);
    expect(page.host.draft).toBe('kept');
    for (const tab of e.shell.tabs.tabs) tab.savedRevision = tab.revision;
    await e.shell.dispatcher.run('close-tab');
    await e.shell.dispatcher.run('close-tab');
    expect(tabNames()).toEqual(['Start']);
    expect(q('.start-screen')!.hidden).toBe(false);
  });

  it('closes other tabs and tabs to the right from the tab menu, stopping at one that stays open', async () => {
    const e = await threeDirtyTabs();
    await e.shell.dispatcher.run('launcher');
    expect(tabNames()).toEqual(['one', 'two', 'Untitled', 'Start']);
    e.shell.tabs.tabs[0].savedRevision = e.shell.tabs.tabs[0].revision;
    const first = q('.tab')!;
    first.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, clientX: 5000, clientY: 20 }));
    const menu = q('.tab-menu')!;
    expect(menu.hidden).toBe(false);
    expect(parseFloat(menu.style.left) + menu.getBoundingClientRect().width).toBeLessThanOrEqual(window.innerWidth - 10);
    expect([...menu.querySelectorAll('button')].map((b) => [b.dataset.item, b.disabled])).toEqual([
      ['close', false], ['close-others', false], ['close-right', false], ['reveal', false],
    ]);
    q('[data-item="close-right"]')!.click();
    await expect.poll(() => q('.unsaved-dialog h2')?.textContent).toBe('Save changes to “two.quillmark”?');
    await userEvent.click(q('.dialog-button.cancel')!);
    await idle();
    await expect.poll(() => tabNames()).toEqual(['one', 'two', 'Untitled', 'Start']);
  });
});

describe('settings', () => {
  it('follows settings-changed at once: language, appearance, chrome, rulers and the paper of new drawings', async () => {
    const e = await boot();
    expect(document.documentElement.dataset.appearance).toBe('light');
    emitHostEvent('settings-changed', {
      ...page.host.settings, language: 'de', appearance: 'dark', chromeTheme: 'light', showRulers: true,
      defaultBackground: 'grid', defaultStrokeWidth: 9,
    });
    expect(document.documentElement.lang).toBe('de');
    expect(q('[data-action="new-tab"]')!.title).toMatch(/^Neuer Tab/);
    expect(document.documentElement.dataset.appearance).toBe('dark');
    expect(e.shell.engine.appearance).toBe('dark');
    expect(q('#app')!.dataset.chrome).toBe('light');
    expect(q('.ruler-x')).not.toBeNull();
    expect(e.shell.engine.style.width).toBe(9);
    expect([localStorage.getItem('studio-appearance'), localStorage.getItem('studio-chrome-theme'), localStorage.getItem('studio-rulers')])
      .toEqual(['dark', 'light', 'true']);
    await e.shell.dispatcher.run('new');
    expect(e.shell.engine.background).toBe('grid');
    expect(tabNames().at(-1)).toBe('Unbenannt');
    expect(document.title).toBe('Unbenannt — Quillmark');
  });
});

describe('keys, menu events and drops', () => {
  it('cycles tabs with Ctrl+Tab and closes the start tab with Mod+Shift+W; file-menu events run actions', async () => {
    page.host.settings = { ...page.host.settings, launchMode: 'launcher' };
    const e = await boot();
    emitHostEvent('file-menu', 'new-tab');
    await idle();
    expect(tabNames()).toEqual(['Start', 'Untitled']);
    await userEvent.keyboard('{Control>}{Tab}{/Control}');
    await idle();
    expect(e.shell.onLauncher).toBe(true);
    await userEvent.keyboard('{Control>}{Shift>}W{/Shift}{/Control}');
    await idle();
    expect(tabNames()).toEqual(['Untitled']);
    await userEvent.keyboard('{Control>}{Shift>}W{/Shift}{/Control}');
    await idle();
    expect(tabNames()).toEqual(['Untitled', 'Start']);
    await userEvent.keyboard('{Control>}{Tab}{/Control}');
    await idle();
    expect(e.shell.onLauncher).toBe(false);
    await userEvent.keyboard('h');
    expect(e.shell.engine.tool).toBe('pan');
    expect(q('[data-tool="pan"]')!.getAttribute('aria-pressed')).toBe('true');
  });

  it('opens the canvas context menu for the object under the pointer, with wrap-around focus', async () => {
    page.host.files.set('/w/r.quillmark', drawing(1));
    page.host.queue = ['/w/r.quillmark'];
    const e = await boot();
    const paper = q('.paper')!.getBoundingClientRect();
    const at = (x: number, y: number) => new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: paper.left + x, clientY: paper.top + y });
    // Where a right click lands: the canvas library's top layer, which stops the event there.
    q('canvas.upper-canvas')!.dispatchEvent(at(15, 55));
    const menu = q('.context-menu')!;
    expect(menu.hidden).toBe(false);
    expect(e.shell.engine.selectedObjects()).toHaveLength(1);
    expect(document.activeElement?.getAttribute('data-menu-action')).toBe('copy');
    await userEvent.keyboard('{ArrowUp}');
    expect(document.activeElement?.getAttribute('data-menu-action')).toBe('delete');
    (document.activeElement as HTMLElement).click();
    await expect.poll(() => e.shell.engine.canvas.getObjects().length).toBe(0);
    expect(menu.hidden).toBe(true);
    q('.paper')!.dispatchEvent(at(400, 300));
    expect([...menu.querySelectorAll('button')].map((b) => b.dataset.menuAction)).toEqual(
      ['paste', 'select-all', 'undo', 'redo', 'fit', 'zoom-reset', 'rulers',
        'copy-all-png', 'export-all-png', 'export-all-transparent-png', 'export-all-4x-png', 'export-all-svg']);
    await userEvent.keyboard('{Escape}');
    expect(menu.hidden).toBe(true);
  });

  it('puts two dropped images into one new tab opened from the start tab', async () => {
    page.host.settings = { ...page.host.settings, launchMode: 'launcher' };
    const pixel = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
    page.host.images.set('/d/a.png', pixel);
    page.host.images.set('/d/b.webp', pixel);
    const e = await boot();
    const placed: [string, string, number, number][] = [];
    e.documents.placeImage = async (file, point) => { placed.push([file.name, file.type, point.x, point.y]); };
    emitHostEvent('files-dropped', [['/d/a.png', '/d/notes.txt', '/d/b.webp'], 300, 200]);
    await expect.poll(() => placed.length).toBe(2);
    await idle();
    expect(tabNames()).toEqual(['Start', 'Untitled']);
    const top = q('.paper')!.getBoundingClientRect().top;
    expect(placed).toEqual([['a.png', 'image/png', 300, 200 - top], ['b.webp', 'image/png', 300, 200 - top]]);
  });
});
