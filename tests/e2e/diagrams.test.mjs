import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { withApp, sleep, appdataWith, blankStartSettings } from './lib/app.mjs';

// A flowchart and a mind map made with real X pointer and key input: a
// decision by Shift+D and a click, its title typed into the title editor, a
// connection dragged from its port, next steps by clicking ports (one pushed
// past an obstacle), a three-level mind map by Tab and Enter, undo and redo;
// then the saved file is checked and reopened. Screenshots in light and dark
// go to tests/e2e/artifacts.

const engineCall = (app, body) => app.execute(`const engine = window.__quillmarkEngine; ${body}`);
const windowTitle = (app) => app.execute('return document.title');

async function send(app, steps) {
  await app.pointer(steps, await windowTitle(app));
}

/** Canvas pixel position of a scene point, in page pixels. */
function screenOf(app, scene) {
  return engineCall(app, `
    const r = engine.canvas.upperCanvasEl.getBoundingClientRect();
    const { zoom, x, y } = engine.view;
    return [Math.round(r.left + ${scene.x} * zoom + x), Math.round(r.top + ${scene.y} * zoom + y)];`);
}

/** Scene anchor of a node (by identity) in page pixels. */
function portOf(app, id, anchor) {
  return engineCall(app, `
    const node = engine.canvas.getObjects().find((o) => o.driftpadId === ${JSON.stringify(id)});
    const body = node.getObjects()[0];
    const m = body.calcTransformMatrix();
    const local = [[0, -body.height / 2], [body.width / 2, 0], [0, body.height / 2], [-body.width / 2, 0]][${anchor}];
    const sx = m[0] * local[0] + m[2] * local[1] + m[4];
    const sy = m[1] * local[0] + m[3] * local[1] + m[5];
    const r = engine.canvas.upperCanvasEl.getBoundingClientRect();
    const { zoom, x, y } = engine.view;
    return [Math.round(r.left + sx * zoom + x), Math.round(r.top + sy * zoom + y)];`);
}

const selectedId = (app) => engineCall(app, 'return engine.selectedObjects()[0]?.driftpadId ?? null');
const editorOpen = (app) => app.execute('return !!document.querySelector(".title-editor")');

async function click(app, at) {
  await send(app, [{ move: at, pause: 40 }, { click: 1, pause: 150 }]);
}

async function typeText(app, text) {
  await app.key(...[...text].map((ch) => (ch === ' ' ? 'space' : ch === '?' ? 'question' : ch)));
}

test('a flowchart and a mind map made by hand are saved as records and reopen with the same routes', async (t) => {
  await withApp(t, { appdata: appdataWith(blankStartSettings({ autoSave: false })) }, async (app) => {
    await app.waitFor(() => app.execute('return !!window.__quillmarkEngine && window.__quillmarkEditor?.shell.booted'),
      { what: 'the editor' });
    await app.activate(await windowTitle(app));
    // Keys go to the focused window: wait until the page has the focus.
    await app.waitFor(() => app.execute('return document.hasFocus()'), { what: 'the page focused' });
    const canvas = await engineCall(app, `
      const r = engine.canvas.upperCanvasEl.getBoundingClientRect();
      return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };`);
    const at = (x, y) => [canvas.x + x, canvas.y + y];

    // A decision by Shift+D and a click: the title editor opens on it.
    await app.key('shift+d');
    await app.waitFor(async () => (await engineCall(app, 'return engine.tool')) === 'flow-diamond', { what: 'the decision tool' });
    await click(app, at(220, 180));
    await app.waitFor(() => editorOpen(app), { what: 'the title editor on the decision' });
    await typeText(app, 'Ok?');
    await app.key('ctrl+Return');
    await app.waitFor(async () => !(await editorOpen(app)), { what: 'the title committed' });
    const decision = await selectedId(app);
    assert.equal(await engineCall(app, 'return engine.selectedObjects()[0].getObjects()[1].text'), 'Ok?');

    // A process node to the right; its editor is left with Escape.
    await app.key('shift+r');
    await click(app, at(560, 180));
    await app.waitFor(() => editorOpen(app), { what: 'the title editor on the process' });
    await app.key('Escape');
    const process = await selectedId(app);

    // Select the decision and drag from its right port to the process's left port.
    await click(app, await screenOf(app, await engineCall(app, `return engine.canvas.getObjects().find((o) => o.driftpadId === ${JSON.stringify(decision)}).getCenterPoint()`)));
    assert.equal(await selectedId(app), decision);
    const from = await portOf(app, decision, 1);
    const to = await portOf(app, process, 3);
    await send(app, [{ move: from, pause: 60 }, { down: 1, pause: 60 }, { move: [from[0] + 20, from[1] + 4], pause: 30 },
      { move: [(from[0] + to[0]) / 2, from[1] + 10], pause: 30 }, { move: [to[0] + 3, to[1] + 2], pause: 80 }, { up: 1, pause: 150 }]);
    const link = await engineCall(app, 'const c = engine.selectedObjects()[0]; return c?.driftpadConnection ?? null');
    assert.equal(link.start.nodeId, decision);
    assert.equal(link.start.anchor, 1);
    assert.equal(link.end.nodeId, process);
    assert.equal(link.end.anchor, 3);

    // The yes branch: a click on the decision's bottom port.
    await click(app, await screenOf(app, await engineCall(app, `return engine.canvas.getObjects().find((o) => o.driftpadId === ${JSON.stringify(decision)}).getCenterPoint()`)));
    await click(app, await portOf(app, decision, 2));
    const yesTitle = await engineCall(app, `return engine.canvas.getObjects().find((o) => o.driftpadConnection?.end.nodeId === engine.selectedObjects()[0].driftpadId)?.driftpadConnection.title`);
    assert.equal(yesTitle, 'Yes');

    // A terminal below the process stands in the way of its next step.
    const processBox = await engineCall(app, `return engine.canvas.getObjects().find((o) => o.driftpadId === ${JSON.stringify(process)}).getBoundingRect()`);
    await app.key('shift+e');
    await click(app, await screenOf(app, { x: processBox.left + processBox.width / 2, y: processBox.top + processBox.height + 64 }));
    await app.waitFor(() => editorOpen(app), { what: 'the title editor on the terminal' });
    await app.key('Escape');
    const obstacle = await engineCall(app, 'return engine.selectedObjects()[0].getBoundingRect()');
    await click(app, await screenOf(app, { x: processBox.left + processBox.width / 2, y: processBox.top + processBox.height / 2 }));
    assert.equal(await selectedId(app), process);
    await click(app, await portOf(app, process, 2));
    const next = await engineCall(app, 'return engine.selectedObjects()[0].getBoundingRect()');
    assert.ok(Math.abs(next.top + 0.75 - (obstacle.top + obstacle.height + 64)) < 0.5, `the next step 64 below the obstacle: ${JSON.stringify({ next, obstacle })}`);
    // Its arrow goes round the terminal, not through it.
    const nextRoute = await engineCall(app, `const id = engine.selectedObjects()[0].driftpadId;
      return engine.canvas.getObjects().find((o) => o.driftpadConnection?.end.nodeId === id).driftpadConnection.route`);
    const through = nextRoute.slice(1).some((p, i) => {
      const q = nextRoute[i];
      const inside = (v, lo, hi) => v > lo + 0.001 && v < hi - 0.001;
      return q.x === p.x
        ? inside(p.x, obstacle.left, obstacle.left + obstacle.width) && Math.max(p.y, q.y) > obstacle.top && Math.min(p.y, q.y) < obstacle.top + obstacle.height
        : inside(p.y, obstacle.top, obstacle.top + obstacle.height) && Math.max(p.x, q.x) > obstacle.left && Math.min(p.x, q.x) < obstacle.left + obstacle.width;
    });
    assert.equal(through, false, `the next step's route ${JSON.stringify(nextRoute)} avoids ${JSON.stringify(obstacle)}`);
    await app.screenshot('diagrams-flowchart-light');

    // A three-level mind map with the dock button, Tab and Enter.
    const mindButton = await app.execute(`const r = document.querySelector('.dock [data-action="mindmap"]').getBoundingClientRect();
      return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];`);
    await click(app, mindButton);
    assert.equal(await engineCall(app, 'return engine.tool'), 'mindmap');
    // Below the flowchart, zoomed out so both fit.
    await app.key('ctrl+minus');
    const bounds = await engineCall(app, 'return engine.contentBounds()');
    const place = await screenOf(app, { x: bounds.left + 20, y: bounds.bottom + 90 });
    assert.ok(place[1] < canvas.y + canvas.height - 60, `room below the flowchart: ${place}`);
    await click(app, place);
    await app.waitFor(() => editorOpen(app), { what: 'the central topic editor' });
    await typeText(app, 'Plan');
    await app.key('Tab');
    await typeText(app, 'Goals');
    await app.key('Tab');
    await typeText(app, 'Ship');
    await app.key('Return');
    await app.key('Return');
    await typeText(app, 'Test');
    await app.key('Return');
    const titles = () => engineCall(app, `return engine.canvas.getObjects().filter((o) => o.driftpadMindTopic).map((o) => o.getObjects()[1].text).sort()`);
    await app.waitFor(async () => (await titles()).length === 4, { what: 'four topics' });
    assert.deepEqual(await titles(), ['Goals', 'Plan', 'Ship', 'Test']);
    const depths = await engineCall(app, `
      const topics = engine.canvas.getObjects().filter((o) => o.driftpadMindTopic);
      const byId = new Map(topics.map((o) => [o.driftpadId, o]));
      const depth = (o) => (o.driftpadMindTopic.parentId ? 1 + depth(byId.get(o.driftpadMindTopic.parentId)) : 0);
      return Object.fromEntries(topics.map((o) => [o.getObjects()[1].text, depth(o)]));`);
    assert.deepEqual(depths, { Plan: 0, Goals: 1, Ship: 2, Test: 2 });
    await app.screenshot('diagrams-mindmap-light');

    // Undo takes the last topic's title and then the topic; redo brings both back.
    const count = () => engineCall(app, 'return engine.canvas.getObjects().length');
    const before = await count();
    await app.key('Escape');
    await app.key('ctrl+z', 'ctrl+z');
    await app.waitFor(async () => (await count()) === before - 2, { what: 'the topic and its branch undone' });
    await app.key('ctrl+shift+z', 'ctrl+shift+z');
    await app.waitFor(async () => (await count()) === before, { what: 'redone' });
    assert.deepEqual(await titles(), ['Goals', 'Plan', 'Ship', 'Test']);

    await app.execute('return window.__quillmarkEditor.shell.dispatcher.run("appearance")');
    await sleep(400);
    await app.screenshot('diagrams-dark');
    await app.execute('return window.__quillmarkEditor.shell.dispatcher.run("appearance")');

    const file = join(app.appdata, 'diagram.quillmark');
    app.scriptDialogs(file);
    await app.key('ctrl+shift+s');
    await app.waitFor(() => existsSync(file), { what: 'the saved file' });
    await sleep(300);
    const records = JSON.parse(readFileSync(file, 'utf8')).json.objects;
    const nodes = records.filter((r) => r.driftpadNode);
    const connectors = records.filter((r) => r.driftpadConnection);
    const labels = records.filter((r) => r.driftpadConnectionLabel);
    assert.equal(nodes.length, 5 + 4);
    for (const n of nodes) {
      assert.equal(n.type, 'Group');
      assert.equal(n.objects.length, 2);
      assert.equal(n.objects[1].type, 'Textbox');
    }
    assert.equal(connectors.length, 3 + 3);
    for (const c of connectors) {
      assert.ok(c.driftpadConnection.start.nodeId && c.driftpadConnection.end.nodeId, 'bound at both ends');
      assert.equal(c.driftpadConnection.geometry.length, 2);
      assert.equal(c.type, 'Path');
    }
    assert.deepEqual(labels.map((l) => l.text).sort(), ['Yes']);
    const yes = connectors.find((c) => c.driftpadConnection.title === 'Yes');
    assert.equal(records.indexOf(labels[0]), records.indexOf(yes) + 1, 'the label directly above its connector');
    assert.equal(connectors.filter((c) => c.driftpadConnection.mindBranch).length, 3);

    // Reopened, every connector keeps its route.
    const routes = Object.fromEntries(connectors.map((c) => [c.driftpadId, c.driftpadConnection.route]));
    await app.execute(`return window.__quillmarkEngine.replaceDocument(${readFileSync(file, 'utf8')})`);
    const reopened = await engineCall(app, `return Object.fromEntries(engine.canvas.getObjects().filter((o) => o.driftpadConnection).map((o) => [o.driftpadId, o.driftpadConnection.route]))`);
    assert.deepEqual(reopened, routes);
  });
});
