// The agent's drawing tools through `quillmark --mcp` and the official MCP client
// library, against the running application under Xvfb: the editor page runs each
// call as an ordinary edit and answers it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, realpathSync } from 'node:fs';
import { join } from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { APP_ID, appdataWith, binary, blankStartSettings, sleep, tempFolder, withAppDiscarding } from '../e2e/lib/app.mjs';

async function connect(appdata) {
  const bridge = join(appdata, APP_ID, 'mcp-bridge.json');
  for (let i = 0; i < 200 && !existsSync(bridge); i += 1) await sleep(100);
  const transport = new StdioClientTransport({ command: binary, args: ['--mcp'], env: { PATH: process.env.PATH, APPDATA: appdata }, stderr: 'pipe' });
  const client = new Client({ name: 'quillmark-agent-test', version: '1.0.0' });
  await client.connect(transport);
  /** Calls a tool; answers [isError, parsed JSON or text, the whole result]. */
  const call = async (name, args = {}) => {
    const result = await client.callTool({ name, arguments: args }, undefined, { timeout: 60000 });
    const text = result.content[0].text;
    let value = text;
    try { value = JSON.parse(text); } catch { /* an error text */ }
    return [result.isError === true, value, result];
  };
  const ok = async (name, args) => {
    const [failed, value] = await call(name, args);
    assert.equal(failed, false, `${name}: ${JSON.stringify(value)}`);
    return value;
  };
  const refused = async (name, args) => {
    const [failed, value] = await call(name, args);
    assert.equal(failed, true, `${name} should fail`);
    return value;
  };
  return { client, call, ok, refused };
}

const state = (app) => app.execute(`
  const engine = window.__quillmarkEngine;
  return { count: engine.canvas.getObjects().length, undo: engine.undoDepth, status: window.__quillmarkEditor.shell.status.state };`);

test('the canvas tools: defaults, refusals that change nothing, clamping, view, saving and the flowchart layout', async (t) => {
  const folder = realpathSync(tempFolder('quillmark-agent-'));
  await withAppDiscarding(t, { appdata: appdataWith(blankStartSettings()) }, async (app) => {
    const { client, call, ok, refused } = await connect(app.appdata);
    try {
      // A user's edit first: a rectangle dragged with real pointer input.
      await app.execute("window.__quillmarkEngine.setTool('rectangle')");
      await app.pointer([{ move: [700, 500] }, { down: 1 }, { move: [760, 540] }, { move: [800, 580] }, { up: 1 }]);
      await app.waitFor(async () => (await state(app)).status === 'dirty', { what: 'the rectangle to be committed' });
      assert.deepEqual(await state(app), { count: 1, undo: 1, status: 'dirty' });

      const { added } = await ok('canvas_add_elements', { elements: [{ type: 'rectangle' }, { type: 'arrow', left: 10, top: 20 }] });
      assert.deepEqual(added.map((s) => [s.kind, s.type, s.left, s.top]), [['shape', 'rect', 100, 100], ['connection', 'path', added[1].left, added[1].top]]);
      assert.ok(Math.abs(added[0].width - 160 - 5) < 0.01, `a 160-wide rectangle with the current width of 5: ${added[0].width}`);
      assert.deepEqual([added[1].connection.start, added[1].connection.end], [{ x: 10, y: 20 }, { x: 190, y: 20 }]);
      assert.deepEqual(await state(app), { count: 3, undo: 2, status: 'dirty' });
      await ok('canvas_history', { action: 'undo' });

      // A bad second item: nothing added, and undo then undoes the user's rectangle.
      assert.equal(await refused('canvas_add_elements', { elements: [{ type: 'ellipse' }, { type: 'hexagon' }] }), '不支持的元素类型: hexagon');
      assert.deepEqual(await state(app), { count: 1, undo: 1, status: 'dirty' });
      assert.equal(await refused('canvas_add_elements', { elements: Array.from({ length: 10000 }, () => ({ type: 'rectangle' })) }),
        'elements 一次最多 2000 项，收到 10000 项');
      await ok('canvas_history', { action: 'undo' });
      assert.equal((await state(app)).count, 0);

      // Unknown ids are skipped; the known one is updated.
      const [rect] = (await ok('canvas_add_elements', { elements: [{ type: 'rectangle', left: 0, top: 0 }] })).added;
      assert.deepEqual(await ok('canvas_update_elements', { updates: [{ id: 'nope', dx: 5 }, { id: rect.id, dx: 40, fill: '#ff0000' }] }), { updatedIds: [rect.id] });
      assert.deepEqual(await ok('canvas_update_elements', { updates: [{ id: 'nope', dx: 5 }] }), { updatedIds: [] });
      assert.deepEqual(await ok('canvas_delete_elements', { ids: ['nope'] }), { deletedCount: 0 });

      // Steps clamp to 1..20.
      for (let i = 0; i < 24; i += 1) await ok('canvas_add_elements', { elements: [{ type: 'circle', left: i * 10 }] });
      const before = (await state(app)).count;
      assert.deepEqual(await ok('canvas_history', { action: 'undo', steps: 0 }), { action: 'undo', steps: 1 });
      assert.deepEqual(await ok('canvas_history', { action: 'undo', steps: 30 }), { action: 'undo', steps: 20 });
      assert.equal((await state(app)).count, before - 21);

      // The view: zoom clamps to 8 and keeps the translation; an unknown paper is refused.
      const view = (await ok('canvas_get_state')).document.viewport;
      assert.deepEqual(await ok('canvas_set_view', { zoom: 20 }), { background: 'paper', viewport: { zoom: 8, x: view.x, y: view.y } });
      assert.equal(await refused('canvas_set_view', { background: 'notebook' }), 'Unsupported canvas background');
      assert.equal(await app.execute("return document.querySelector('.paper').dataset.paper"), 'paper');

      // Save to a path on the unsaved drawing, then save again without one.
      const path = join(folder, 'agent.quillmark');
      assert.deepEqual(await ok('file_manage', { action: 'save', path }), { action: 'save', path, document: { name: 'agent.quillmark', path } });
      assert.equal((await state(app)).status, 'clean');
      await ok('canvas_add_elements', { elements: [{ type: 'text', text: 'second save' }] });
      assert.deepEqual(await ok('file_manage', { action: 'save' }), { action: 'save', path, document: { name: 'agent.quillmark', path } });
      assert.match(readFileSync(path, 'utf8'), /second save/);
      assert.equal(await refused('file_manage', { action: 'save', path: join(folder, 'agent.txt') }), '请选择 .quillmark、.driftpad 或 .json 扩展名');

      // The layout: a, b, c in a row; with the cycle's edge the passes reach 9, 7, 8.
      await ok('file_manage', { action: 'new' });
      const centres = () => app.execute(`
        return window.__quillmarkEngine.canvas.getObjects().filter((o) => o.driftpadNode)
          .map((o) => { const c = o.getCenterPoint(); return [Math.round(c.x), Math.round(c.y)]; });`);
      const abc = { nodes: [{ key: 'a', title: 'A' }, { key: 'b', title: 'B' }, { key: 'c', title: 'C' }], edges: [{ from: 'a', to: 'b' }, { from: 'a', to: 'c' }, { from: 'b', to: 'c' }] };
      const chart = await ok('flowchart_create', abc);
      assert.deepEqual([Object.keys(chart.nodeIds), chart.edgeCount], [['a', 'b', 'c'], 3]);
      assert.deepEqual(await centres(), [[120, 160], [380, 160], [640, 160]]);
      const beforeClear = (await state(app)).count;
      await ok('flowchart_create', { ...abc, edges: [...abc.edges, { from: 'c', to: 'a' }], clear_existing: true });
      assert.deepEqual(await centres(), [[120 + 9 * 260, 160], [120 + 7 * 260, 160], [120 + 8 * 260, 160]]);
      await ok('canvas_history', { action: 'undo' });
      assert.deepEqual(await centres(), [[120, 160], [380, 160], [640, 160]]);
      assert.equal((await state(app)).count, beforeClear);

      // The snapshot comes as an image item: a JPEG the web view decodes.
      const [, shown, whole] = await call('canvas_get_state', { include_image: true });
      assert.equal(shown.count, 6);
      assert.equal(whole.content[1].type, 'image');
      assert.equal(whole.content[1].mimeType, 'image/jpeg');
      const image = whole.content[1].data;
      const size = await app.execute(`
        const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
        return createImageBitmap(new Blob([bytes], { type: 'image/jpeg' })).then((b) => [b.width, b.height]);`, [image]);
      assert.ok(size[0] > 0 && size[0] <= 1280 && size[1] > 0 && size[1] <= 720, `decoded size ${size}`);
    } finally {
      await client.close();
    }
  });
});

const TWELVE = {
  nodes: [
    { key: 'start', title: 'Start', shape: 'ellipse' }, { key: 'read', title: 'Read order' }, { key: 'valid', title: 'Valid?', shape: 'diamond' },
    { key: 'fix', title: 'Ask to fix' }, { key: 'stock', title: 'In stock?', shape: 'diamond' }, { key: 'order', title: 'Order parts' },
    { key: 'wait', title: 'Wait', shape: 'circle' }, { key: 'pack', title: 'Pack' }, { key: 'pay', title: 'Paid?', shape: 'diamond' },
    { key: 'remind', title: 'Send reminder' }, { key: 'ship', title: 'Ship' }, { key: 'end', title: 'End', shape: 'ellipse' },
  ],
  edges: [
    { from: 'start', to: 'read' }, { from: 'read', to: 'valid' }, { from: 'valid', to: 'fix', label: '否' }, { from: 'fix', to: 'read' },
    { from: 'valid', to: 'stock', label: '是' }, { from: 'stock', to: 'order', label: '否' }, { from: 'order', to: 'wait' },
    { from: 'wait', to: 'pack' }, { from: 'stock', to: 'pack', label: '是' }, { from: 'pack', to: 'pay' },
    { from: 'pay', to: 'remind', label: '否' }, { from: 'remind', to: 'pay' }, { from: 'pay', to: 'ship', label: '是' }, { from: 'ship', to: 'end' },
  ],
  direction: 'vertical',
};

const shapeOf = (elements) => ({
  nodes: elements.filter((e) => e.kind === 'flow-node').map((e) => [e.id, e.type, e.title, e.left, e.top, e.width, e.height]),
  routes: elements.filter((e) => e.kind === 'connection').map((e) => [e.id, e.title, e.connection.start, e.connection.end, e.connection.route]),
});

test('a scripted agent session: a 12-node flowchart saved to a path, presented on the LAN and stopped, reopens the same', async (t) => {
  const folder = realpathSync(tempFolder('quillmark-agent-session-'));
  const path = join(folder, 'orders.quillmark');
  let built;
  await withAppDiscarding(t, { appdata: appdataWith(blankStartSettings()) }, async (app) => {
    const { client, ok } = await connect(app.appdata);
    try {
      const chart = await ok('flowchart_create', TWELVE);
      assert.equal(Object.values(chart.nodeIds).filter(Boolean).length, 12);
      assert.equal(chart.edgeCount, 14);
      assert.deepEqual(await ok('file_manage', { action: 'save', path }), { action: 'save', path, document: { name: 'orders.quillmark', path } });

      const live = await ok('live_control', { action: 'start', mode: 'lan' });
      assert.equal(live.active, true);
      assert.equal(live.mode, 'lan');
      const invitation = new URL(live.invitation);
      assert.equal(invitation.hostname, '127.0.0.1');
      const viewer = await fetch(invitation);
      assert.equal(viewer.status, 200);
      // An agent's edit reaches the viewers through the ordinary scene updates.
      const scene = (since) => fetch(new URL(`/scene?since=${since}`, invitation), {
        headers: { Authorization: `Bearer ${invitation.hash.slice(1)}`, 'X-Viewer-Id': 'agent-test' },
      });
      const baseline = await scene(0);
      assert.equal(baseline.status, 200);
      // Each answer is a list of messages; asking from the last one seen waits for the next.
      let since = (await baseline.json()).at(-1).revision;
      assert.ok(Number.isSafeInteger(since) && since > 0);
      const [note] = (await ok('canvas_add_elements', { elements: [{ type: 'text', text: 'live note', left: 900, top: 100 }] })).added;
      let delivered = '';
      for (const deadline = Date.now() + 15_000; !delivered.includes(note.id) && Date.now() < deadline;) {
        const update = await scene(since);
        if (update.status !== 200) continue;
        const text = await update.text();
        delivered += text;
        since = JSON.parse(text).at(-1).revision;
      }
      assert.ok(delivered.includes('live note'), 'the LAN scene carries the agent\'s text');
      await ok('canvas_history', { action: 'undo' });
      assert.deepEqual(await ok('live_control', { action: 'status' }), live);
      assert.deepEqual(await ok('live_control', { action: 'stop' }), { active: false, paused: false, mode: null, invitation: null });

      built = shapeOf((await ok('canvas_get_state')).elements);
      assert.equal(built.nodes.length, 12);
      assert.equal(built.routes.length, 14);
      assert.ok(built.routes.every(([, , start, end, route]) => start.nodeId && end.nodeId && route.length >= 2));
    } finally {
      await client.close();
    }
  });
  await withAppDiscarding(t, { appdata: appdataWith(blankStartSettings()), args: [path] }, async (app) => {
    const { client, ok } = await connect(app.appdata);
    try {
      await app.waitFor(() => app.execute('return window.__quillmarkEditor.shell.activeDrawing()?.path ?? null'), { what: 'the drawing to open' });
      const reopened = await ok('canvas_get_state');
      assert.equal(reopened.document.path, path);
      assert.deepEqual(shapeOf(reopened.elements), built);
    } finally {
      await client.close();
    }
  });
});
