// Templates and the sample drawing in the running application: a quick-start
// card clicked with the real pointer, a template found through the command
// search with real keys, the sample opened from the templates section, and
// screenshots of the strip, every template and the sample, light and dark.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { withAppDiscarding as withApp, appdataWith, blankStartSettings, centreOf } from './lib/app.mjs';

const title = (app) => app.execute('return document.title');

async function click(app, selector) {
  const [x, y] = await centreOf(app, selector);
  await app.pointer([{ move: [x, y], pause: 60 }, { down: 1, pause: 60 }, { up: 1, pause: 200 }], await title(app));
}

/** The active drawing as the page sees it: name, paper, objects, whether undo has anything. */
const active = (app) => app.execute(`
  const { shell } = window.__quillmarkEditor;
  const tab = shell.activeDrawing();
  if (!tab || shell.onLauncher) return null;
  return { name: tab.name, paper: shell.engine.background, count: shell.engine.canvas.getObjects().length,
    undo: shell.engine.undoDepth, dirty: tab.revision !== tab.savedRevision, busy: shell.guard.busy };`);

async function waitForDrawing(app, name) {
  try {
    return await app.waitFor(async () => {
      const now = await active(app);
      return now && now.name === name && !now.busy ? now : null;
    }, { what: `the drawing "${name}"` });
  } catch (error) {
    const state = await app.execute(`const { shell } = window.__quillmarkEditor;
      return { launcher: shell.onLauncher, tab: shell.activeDrawing()?.name, message: document.querySelector('.message-strip')?.textContent };`);
    throw new Error(`${error.message}; page: ${JSON.stringify(state)}`);
  }
}

/** Every text's size on screen, in CSS pixels, at the current view. */
const smallestText = (app) => app.execute(`
  const engine = window.__quillmarkEngine;
  let smallest = Infinity; let which = '';
  const walk = (objects, scale) => {
    for (const o of objects) {
      const s = scale * Math.abs(o.scaleY ?? 1);
      if (o.getObjects) walk(o.getObjects(), s);
      else if (typeof o.text === 'string' && o.text.trim() && o.fontSize * s * engine.view.zoom < smallest) {
        smallest = o.fontSize * s * engine.view.zoom; which = o.text;
      }
    }
  };
  walk(engine.canvas.getObjects(), 1);
  return { smallest, which, zoom: engine.view.zoom, canvas: [engine.canvas.width, engine.canvas.height] };`);

const setLook = (app, changes) => app.execute(`
  const { shell } = window.__quillmarkEditor;
  shell.applySettings({ ...shell.settings, ...arguments[0] });`, [changes]);

const TEMPLATE_IDS = [
  'blank-dots', 'mindmap', 'flow-approval', 'present-blueprint', 'work-kanban', 'work-weekly', 'work-priority', 'work-meeting',
  'work-retro', 'work-storyboard', 'flow-system', 'blank-grid', 'blank-watercolor', 'present-slate', 'math-grid', 'sample-wave',
];

test('templates: the quick-start strip, the command search and the sample', async (t) => {
  const appdata = appdataWith(blankStartSettings({ launchMode: 'launcher', chromeTheme: 'light', maxOpenTabs: 60 }));
  await withApp(t, { appdata }, async (app) => {
    await app.waitFor(() => app.execute('return !!window.__quillmarkEditor?.shell.booted'), { what: 'the editor' });
    await app.activate(await title(app));
    const strip = await app.waitFor(() => app.execute(`
      const cards = [...document.querySelectorAll('.template-strip .template-card')];
      return cards.length && cards.every((c) => c.querySelector('svg.template-preview')) ? cards.map((c) => c.dataset.template) : null;`),
    { what: 'the quick-start strip' });
    assert.deepEqual(strip, ['blank-dots', 'mindmap', 'flow-approval', 'present-blueprint']);
    await app.screenshot('templates-strip-light');

    // A quick-start card, clicked: the approval flow with its arrows; undo has nothing to take back.
    await click(app, '.template-strip .template-card[data-template="flow-approval"]');
    const approval = await waitForDrawing(app, 'Approval Flow');
    assert.deepEqual({ paper: approval.paper, undo: approval.undo, dirty: approval.dirty }, { paper: 'paper', undo: 0, dirty: true });
    await app.key('ctrl+z');
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal((await active(app)).count, approval.count);

    // The command search, with real keys: the kanban board.
    await app.key('ctrl+k');
    await app.waitFor(() => app.execute("return document.activeElement?.classList.contains('search-input')"), { what: 'the search field' });
    await app.key(...'kanban'.split(''));
    await app.waitFor(() => app.execute(`
      return [...document.querySelectorAll('.search-results [role="option"], .search-results button')]
        .some((row) => row.textContent.includes('Kanban Board'));`), { what: 'the kanban command' });
    await app.key('Return');
    const kanban = await waitForDrawing(app, 'Kanban Board');
    assert.ok(kanban.count > 8, `kanban objects: ${kanban.count}`);

    // The sample, from the templates section: readable at its fit.
    await app.key('ctrl+shift+w');
    await click(app, '.start-nav-item[data-section="templates"]');
    await click(app, '.template-categories [data-category="sample"]');
    await click(app, '.template-card[data-template="sample-wave"]');
    const sample = await waitForDrawing(app, 'Waveform Study');
    assert.ok(sample.count > 30, `sample objects: ${sample.count}`);
    const text = await smallestText(app);
    t.diagnostic(`sample at its fit: zoom ${text.zoom.toFixed(3)} on a ${text.canvas.join(' × ')} canvas; smallest text ${text.smallest.toFixed(1)} px ("${text.which}")`);
    assert.ok(text.smallest >= 11, `smallest text ${text.smallest.toFixed(1)} px ("${text.which}") at zoom ${text.zoom} on ${text.canvas}`);
    await app.screenshot('sample-light');
    await setLook(app, { appearance: 'dark' });
    await new Promise((resolve) => setTimeout(resolve, 400));
    await app.screenshot('sample-dark');
    await setLook(app, { appearance: 'light' });

    // Every template, light and dark, and the Arabic and German kanban.
    for (const appearance of ['light', 'dark']) {
      await setLook(app, { appearance });
      for (const id of TEMPLATE_IDS) {
        await app.execute(`return window.__quillmarkEditor.shell.dispatcher.run('template:' + arguments[0])`, [id]);
        await app.waitFor(async () => { const now = await active(app); return now && !now.busy; }, { what: id });
        await new Promise((resolve) => setTimeout(resolve, 250));
        await app.screenshot(`template-${id}-${appearance}`);
      }
      await app.execute("return window.__quillmarkEditor.shell.dispatcher.run('launcher')");
      await app.waitFor(() => app.execute('return window.__quillmarkEditor.shell.onLauncher'), { what: 'the start screen' });
      await app.execute("window.__quillmarkEditor.library.startScreen.go('recent')");
      await new Promise((resolve) => setTimeout(resolve, 300));
      await app.screenshot(`templates-strip-${appearance}`);
      await app.execute(`const { startScreen } = window.__quillmarkEditor.library;
        startScreen.state.category = 'all';
        startScreen.go('templates');`);
      await new Promise((resolve) => setTimeout(resolve, 300));
      await app.screenshot(`templates-section-${appearance}`);
    }
    for (const language of ['ar', 'de', 'ja']) {
      await setLook(app, { appearance: 'light', language });
      await app.waitFor(() => app.execute('return document.documentElement.lang.startsWith(arguments[0])', [language]), { what: language });
      await new Promise((resolve) => setTimeout(resolve, 500));
      for (const id of ['work-kanban', 'work-meeting']) {
        await app.execute(`return window.__quillmarkEditor.shell.dispatcher.run('template:' + arguments[0])`, [id]);
        await app.waitFor(async () => { const now = await active(app); return now && !now.busy; }, { what: id });
        await new Promise((resolve) => setTimeout(resolve, 250));
        await app.screenshot(`template-${id}-${language}`);
      }
    }
  });
});
