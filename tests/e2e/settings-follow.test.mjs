import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withApp } from './lib/app.mjs';

test('a change in the settings window reaches the editor at once', async (t) => {
  await withApp(t, {}, async (app) => {
    const main = await app.currentHandle();
    const before = await app.invoke('get_settings');
    assert.equal(before.ok, true);
    await app.invoke('open_settings');
    const settings = await app.switchToPage('settings.html');
    await app.waitFor(() => app.execute('return document.documentElement.dataset.booted === "true"'));
    const changed = await app.invoke('save_settings', {
      settings: { ...before.value, language: 'en', appearance: 'dark', showRulers: true, defaultBackground: 'grid' },
    });
    assert.equal(changed.ok, true, JSON.stringify(changed));

    await app.switchTo(main);
    await app.waitFor(() => app.execute(`const root = document.documentElement;
      return root.lang === 'en' && root.dataset.appearance === 'dark' && !!document.querySelector('[data-rulers="true"]');`),
      { what: 'language, appearance and rulers in the editor' });
    await app.execute('return window.__quillmarkEditor.documents.newNow()');
    await app.waitFor(async () => (await app.execute('return window.__quillmarkEngine.background')) === 'grid',
      { what: 'a new drawing on the default paper' });
    await app.screenshot('settings-follow-editor-dark-en');

    // And back: Arabic lays the editor out right to left.
    await app.switchTo(settings);
    const arabic = await app.invoke('save_settings', { settings: { ...changed.value, language: 'ar', appearance: 'light' } });
    assert.equal(arabic.ok, true);
    await app.switchTo(main);
    await app.waitFor(() => app.execute(`const root = document.documentElement;
      return root.lang.startsWith('ar') && root.dir === 'rtl' && root.dataset.appearance === 'light';`),
      { what: 'Arabic, right to left, light' });
    await app.screenshot('settings-follow-editor-ar');
  });
});
