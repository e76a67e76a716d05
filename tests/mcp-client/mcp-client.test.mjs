// The official MCP client library drives `quillmark --mcp` over standard input and
// output, first with no desktop instance, then against the real application under Xvfb.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { binary, sleep, tempFolder, withApp } from '../e2e/lib/app.mjs';

const APP_ID = 'app.quillmark.desktop';
const TOOLS = [
  'canvas_get_state', 'canvas_add_elements', 'canvas_update_elements', 'canvas_delete_elements',
  'canvas_history', 'canvas_set_view', 'flowchart_create', 'workspace_list', 'workspace_create',
  'workspace_link_folder', 'workspace_unlink_folder', 'file_search', 'file_manage',
  'live_list_displays', 'live_control',
];

async function connect(appdata) {
  const env = { PATH: process.env.PATH, APPDATA: appdata };
  const transport = new StdioClientTransport({ command: binary, args: ['--mcp'], env, stderr: 'pipe' });
  const client = new Client({ name: 'quillmark-test', version: '1.0.0' });
  await client.connect(transport);
  return client;
}

const textOf = (result) => result.content[0].text;

async function waitFor(check, what, ms = 20000) {
  const deadline = Date.now() + ms;
  while (Date.now() < deadline) {
    if (await check()) return;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}`);
}

test('without a desktop instance: handshake, fifteen tools, a readable tool error', async () => {
  const client = await connect(tempFolder());
  try {
    assert.deepEqual(client.getServerVersion(), { name: 'quillmark', version: '1.0.0' });
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((tool) => tool.name), TOOLS);
    assert.ok(tools.every((tool) => tool.inputSchema.type === 'object' && tool.description.length > 0));
    const result = await client.callTool({ name: 'workspace_list', arguments: {} });
    assert.equal(result.isError, true);
    assert.equal(textOf(result), '未找到 Quillmark 运行时桥接信息，请先启动 Quillmark 桌面应用');
    await client.ping();
  } finally {
    await client.close();
  }
});

test('against the running desktop: host tools, page-answered and unanswered calls, bridge file removed at exit', async (t) => {
  const folder = realpathSync(tempFolder('quillmark-mcp-drawings-'));
  mkdirSync(join(folder, 'sub'));
  writeFileSync(join(folder, 'sub', 'Roadmap.quillmark'), '{}');
  writeFileSync(join(folder, 'photo.png'), 'png');
  let bridgeFile;

  await withApp(t, {}, async (app) => {
    bridgeFile = join(app.appdata, APP_ID, 'mcp-bridge.json');
    await waitFor(() => existsSync(bridgeFile), 'the bridge file');
    await app.recordEvents();
    // A test listener in the page: answers canvas_history itself and swallows
    // live_list_displays, so neither reaches the editor's own executor.
    await app.execute(`
      const hub = window.__quillmarkHost;
      const dispatch = hub.dispatch.bind(hub);
      hub.dispatch = (event, payload) => {
        if (event === 'mcp-command' && payload.tool === 'live_list_displays') return;
        if (event === 'mcp-command' && payload.tool === 'canvas_history') {
          window.webkit.messageHandlers.host.postMessage({ cmd: 'mcp_reply', args: {
            id: payload.id, ok: true, result: { answered: payload.arguments, image_base64: 'QUJD', image_mime: 'image/png' }, error: null } });
          return;
        }
        dispatch(event, payload);
      };`);

    const client = await connect(app.appdata);
    try {
      const created = await client.callTool({ name: 'workspace_create', arguments: { name: 'Agent work' } });
      assert.equal(created.isError, false, textOf(created));
      const projectId = JSON.parse(textOf(created)).created_id;

      const linked = await client.callTool({ name: 'workspace_link_folder', arguments: { project_id: projectId, path: folder } });
      assert.equal(linked.isError, false, textOf(linked));
      assert.deepEqual(JSON.parse(textOf(linked)).projects.find((p) => p.id === projectId).roots, [folder]);
      await waitFor(async () => (await app.events()).filter((e) => e.event === 'mcp-workspace-updated').length >= 2,
        'mcp-workspace-updated in the main window');
      const updates = (await app.events()).filter((e) => e.event === 'mcp-workspace-updated');
      assert.deepEqual(updates[0].payload, { selectProjectId: projectId });
      assert.deepEqual(updates[1].payload, {});

      const found = await client.callTool({ name: 'file_search', arguments: { project_id: projectId, query: 'road' } });
      assert.deepEqual(JSON.parse(textOf(found)).files, [join(folder, 'sub', 'Roadmap.quillmark')]);

      const picture = await client.callTool({ name: 'file_manage', arguments: { action: 'open', path: join(folder, 'photo.png') } });
      assert.equal(picture.isError, true);
      assert.equal(textOf(picture), '请选择 .quillmark、.driftpad 或 .json 文件');

      const answered = await client.callTool({ name: 'canvas_history', arguments: { action: 'undo' } });
      assert.equal(answered.isError, false, JSON.stringify(answered));
      assert.deepEqual(JSON.parse(textOf(answered)), { answered: { action: 'undo' } });
      assert.deepEqual(answered.content[1], { type: 'image', data: 'QUJD', mimeType: 'image/png' });

      const silent = await client.callTool({ name: 'live_list_displays', arguments: {} }, undefined, { timeout: 60000 });
      assert.equal(silent.isError, true);
      assert.equal(textOf(silent), '前端执行超时（15秒），请确认 Driftpad 主窗口已加载完成');

      const status = await app.invoke('mcp_status');
      assert.equal(status.ok, true);
      assert.equal(status.value.running, true);
      assert.deepEqual(status.value.configSnippet.mcpServers.quillmark.args, ['--mcp']);
    } finally {
      await client.close();
    }
  });
  assert.equal(existsSync(bridgeFile), false, 'the bridge file is deleted at a normal exit');
});
