import { describe, expect, it } from 'vitest';
import { userEvent } from 'vitest/browser';
import { deleteDB, openDB } from 'idb';
import { editorOnFakeHost } from '../../test-support/editor-on-fake-host';
import { drawing } from '../../test-support/fake-host';
import type { BootedEditor } from '../boot';
import { VERSION_DATABASE } from './version-store';
import '../editor.css';

const page = editorOnFakeHost();
const q = (selector: string) => document.querySelector<HTMLElement>(selector);
const rows = () => [...document.querySelectorAll('.history-version')].map((row) => ({
  name: row.querySelector('strong')!.textContent, kind: (row as HTMLElement).dataset.kind,
}));
const tabNames = () => [...document.querySelectorAll('.tab .tab-label')].map((e) => e.textContent);
const message = () => (q('.message-strip')!.hidden ? null : q('.message-strip')!.textContent);

/** Boots and opens a saved drawing of its own identity, so runs never see each other's versions. */
async function withSavedDrawing(): Promise<{ e: BootedEditor; documentId: string }> {
  const documentId = crypto.randomUUID();
  page.host.files.set('/w/plan.quillmark', drawing(2, 4, documentId));
  const e = await page.boot();
  await e.shell.queue.run(() => e.documents.openNow('/w/plan.quillmark'));
  return { e, documentId };
}

async function edit(e: BootedEditor, dx = 25): Promise<void> {
  const rect = e.shell.engine.canvas.getObjects()[0];
  rect.set({ left: (rect.left ?? 0) + dx });
  e.shell.engine.commit();
}

describe('local version history in the editor', () => {
  it('records one automatic version for two quick saves, names a version, and opens a copy', async () => {
    const { e, documentId } = await withSavedDrawing();
    let now = Date.UTC(2026, 4, 2, 10, 30);
    e.history.store.clock = () => now;
    await edit(e);
    await e.shell.queue.run(() => e.documents.saveNow());
    await edit(e);
    now += 60_000;
    await e.shell.queue.run(() => e.documents.saveNow());
    await expect.poll(async () => (await e.history.store.list(documentId)).length).toBe(1);
    // Give a second recording every chance to land before counting again.
    await e.history.store.recordAutomatic({ doc: e.shell.engine.documentSnapshot(), text: '{}', documentId }).catch(() => null);
    expect(await e.history.store.list(documentId)).toHaveLength(1);

    await userEvent.keyboard('{Control>}{Shift>}H{/Shift}{/Control}');
    await expect.poll(rows).toEqual([{ name: 'Automatic version', kind: 'automatic' }]);
    expect(q('.history-dialog h2')!.textContent).toBe('Local Version History');
    // Editor keys rest while the dialog is open.
    expect(await e.shell.dispatcher.run('new')).toBe(false);

    const field = q('.history-form input') as HTMLInputElement;
    expect((q('.history-mark') as HTMLButtonElement).disabled).toBe(true);
    await userEvent.type(field, '  Before colours  ');
    await userEvent.keyboard('{Enter}');
    await expect.poll(rows).toEqual([
      { name: 'Before colours', kind: 'named' }, { name: 'Automatic version', kind: 'automatic' },
    ]);
    expect(field.value).toBe('');

    await userEvent.click(q('.history-version[data-kind="named"] .history-copy')!);
    await expect.poll(() => q('.history-dialog')).toBeNull();
    expect(tabNames()).toEqual(['plan', 'plan · Before colours']);
    const copy = e.shell.activeDrawing()!;
    expect([copy.path, copy.revision !== copy.savedRevision]).toEqual([null, true]);
    expect(copy.documentId).not.toBe(documentId);
    expect(e.shell.engine.canvas.getObjects()).toHaveLength(2);
  });

  it('refuses work for a drawing that is no longer in front, and deletes a named version after asking', async () => {
    const { e, documentId } = await withSavedDrawing();
    await e.history.store.recordNamed('Keep me', {
      doc: e.shell.engine.documentSnapshot(), text: drawing(2, 4, documentId), documentId,
    });
    await e.shell.dispatcher.run('history');
    await expect.poll(() => rows().length).toBe(1);
    // Another drawing comes to the front behind the dialog.
    await e.shell.queue.run(() => e.documents.newNow());
    await userEvent.click(q('.history-copy')!);
    await expect.poll(() => q('.history-status')!.textContent).toBe('Reopen version history in the original drawing');
    expect(tabNames()).toHaveLength(2);

    await userEvent.click(q('.history-remove')!);
    expect(q('.history-confirm span')!.textContent).toBe('Delete local version “Keep me”?');
    await userEvent.click(q('.history-confirm-remove')!);
    await expect.poll(() => q('.history-empty')?.textContent).toBe('No local versions yet');
    await userEvent.keyboard('{Escape}');
    expect(q('.history-dialog')).toBeNull();
  });

  it('saves an unsaved drawing first and opens nothing when that save is cancelled', async () => {
    const e = await page.boot();
    page.host.saveDialog = [null];
    await e.shell.dispatcher.run('history');
    expect(q('.history-dialog')).toBeNull();
    page.host.saveDialog = ['/w/new.quillmark'];
    await e.shell.dispatcher.run('history');
    expect(page.host.files.has('/w/new.quillmark')).toBe(true);
    await expect.poll(() => q('.history-empty')?.textContent).toBe('No local versions yet');
  });

  it('reports a database it cannot open once and still saves', async () => {
    const newer = await openDB(VERSION_DATABASE, 99, { upgrade(db) { db.createObjectStore('other'); } });
    newer.close();
    try {
      const { e } = await withSavedDrawing();
      await edit(e);
      expect(await e.shell.queue.run(() => e.documents.saveNow())).toBe(true);
      await expect.poll(message).toMatch(/^Could not save local history · /);
      e.shell.messages.hide();
      await edit(e);
      expect(await e.shell.queue.run(() => e.documents.saveNow())).toBe(true);
      await new Promise((resolve) => setTimeout(resolve, 100));
      expect(message()).toBeNull();
      expect(page.host.files.get('/w/plan.quillmark')).toContain('"left":50');
    } finally {
      await deleteDB(VERSION_DATABASE);
    }
  });
});
