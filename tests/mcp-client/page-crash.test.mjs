// A crashed web process while the drawing is unsaved: the host notices, loads the
// editor again, and the recovery draft brings the drawing back. WebDriver ends its
// session when the page dies, so the agent's tools are the eyes after the crash.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { APP_ID, appdataWith, binary, blankStartSettings, sleep, withApp } from '../e2e/lib/app.mjs';

/** Every process below `pid`, with its command name. */
function descendants(pid) {
  const found = [];
  const walk = (parent) => {
    let children = '';
    try {
      children = readFileSync(`/proc/${parent}/task/${parent}/children`, 'utf8');
    } catch {
      return;
    }
    for (const child of children.trim().split(/\s+/).filter(Boolean).map(Number)) {
      let comm = '';
      try { comm = readFileSync(`/proc/${child}/comm`, 'utf8').trim(); } catch {}
      found.push({ pid: child, comm });
      walk(child);
    }
  };
  walk(pid);
  return found;
}

async function connect(appdata) {
  const bridge = join(appdata, APP_ID, 'mcp-bridge.json');
  for (let i = 0; i < 200 && !existsSync(bridge); i += 1) await sleep(100);
  const transport = new StdioClientTransport({ command: binary, args: ['--mcp'], env: { PATH: process.env.PATH, APPDATA: appdata }, stderr: 'pipe' });
  const client = new Client({ name: 'quillmark-crash-test', version: '1.0.0' });
  await client.connect(transport);
  const call = async (name, args = {}) => {
    const result = await client.callTool({ name, arguments: args }, undefined, { timeout: 20000 });
    const text = result.content[0].text;
    if (result.isError) throw new Error(`${name}: ${text}`);
    return JSON.parse(text);
  };
  return { client, call };
}

test('a killed web process: the window loads the editor again and the draft brings the drawing back', async (t) => {
  const appdata = appdataWith(blankStartSettings({ autoSave: true }));
  const draftFile = join(appdata, APP_ID, 'current-draft.json');
  await withApp(t, { appdata }, async (app) => {
    const { client, call } = await connect(app.appdata);
    try {
      const { added } = await call('canvas_add_elements', {
        elements: [{ type: 'rectangle', left: 40, top: 40 }, { type: 'ellipse', left: 300, top: 60 }, { type: 'text', text: 'kept', left: 80, top: 260 }],
      });
      const ids = added.map((element) => element.id).sort();
      const draftHolds = () => existsSync(draftFile) && ids.every((id) => readFileSync(draftFile, 'utf8').includes(id));
      await app.waitFor(draftHolds, { what: 'the recovery draft with the three objects', timeout: 20000 });
      const draft = readFileSync(draftFile, 'utf8');
      await app.execute('window.__beforeCrash = true');

      // Only the page dies; the host process stays.
      const host = descendants(app.driver.pid).find((p) => p.comm === 'quillmark');
      assert.ok(host, 'the application process');
      const pages = descendants(host.pid).filter((p) => p.comm.startsWith('WebKitWebProces'));
      assert.ok(pages.length > 0, 'the web processes of the application');
      for (const { pid } of pages) process.kill(pid, 'SIGKILL');

      // The agent's tools answer again once the reloaded editor has booted and taken the draft.
      const state = await app.waitFor(async () => {
        const s = await call('canvas_get_state');
        return s.count === 3 ? s : false;
      }, { what: 'the reloaded editor holding the recovered drawing', timeout: 60000, interval: 500 });
      assert.deepEqual(state.elements.map((element) => element.id).sort(), ids);
      assert.equal(state.document.path, null, 'still an unsaved drawing');
      assert.ok(existsSync(`/proc/${host.pid}`), 'the same application process');
      const reloaded = descendants(host.pid).filter((p) => p.comm.startsWith('WebKitWebProces'));
      assert.ok(reloaded.length > 0 && reloaded.every((p) => !pages.some((old) => old.pid === p.pid)), 'new web processes');
      assert.equal(readFileSync(draftFile, 'utf8'), draft, 'the draft is kept until a save');
      assert.match(app.stderr.join(''), /the page of the 'main' window ended \(crashed\); loading it again/);
    } finally {
      await client.close().catch(() => {});
    }
  });
});
