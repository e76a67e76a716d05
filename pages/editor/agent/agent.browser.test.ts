import { describe, expect, it } from 'vitest';
import { Rect, type FabricObject } from 'fabric';
import { editorOnFakeHost } from '../../test-support/editor-on-fake-host';
import { emitHostEvent } from '../../test-support/fake-host';
import type { AgentToolName } from '../../shared/channel';
import { connectTools } from '../install-tools';
import { connectAgent } from './install-agent';
import { isConnector, isConnectorLabel, isNode, nodeBody, type NodeGroup } from '../diagrams/model';
import { driftpadFields } from '../document/properties';

const page = editorOnFakeHost({ install: connectTools, connectAgent });
let nextId = 0;

interface Reply { id: string; ok: boolean; result: any; error: string | null }

async function booted() {
  const host = page.host;
  const shows: Record<string, unknown>[] = [];
  Object.assign(host.handlers, {
    mcp_reply: () => null,
    displays: () => [{ name: 'Desk', x: 0, y: 0 }, { name: 'Beamer', x: 1920, y: 0 }],
    start_show: (args: Record<string, unknown>) => {
      shows.push(args);
      return { id: 'show-1', invitation: args.network ? 'http://127.0.0.1:9000/?t=x' : null, maxViewers: null, commentsEnabled: true };
    },
    stop_show: () => null,
    show_stats: () => ({ viewerCount: 0, maxViewers: null }),
    publish_audience_update: () => null,
    save_file_to_path: ({ path, text }: { path: string; text: string }) => {
      if (!/\.(quillmark|driftpad|json)$/.test(path)) throw new Error('请选择 .quillmark 或 .driftpad 文件');
      host.files.set(path, text);
      return { path, stamp: host.stamp(text) };
    },
  });
  const editor = await page.boot();
  const { engine } = editor.shell;
  /** Sends one forwarded call and waits for its one reply. */
  const call = async (tool: string, args: unknown = {}): Promise<Reply> => {
    const id = `call-${++nextId}`;
    emitHostEvent('mcp-command', { id, tool: tool as AgentToolName, arguments: args as Record<string, unknown> });
    await expect.poll(() => host.callsOf('mcp_reply').some((r) => r.id === id)).toBe(true);
    const replies = host.callsOf('mcp_reply').filter((r) => r.id === id);
    expect(replies).toHaveLength(1);
    return replies[0] as unknown as Reply;
  };
  const ok = async (tool: string, args: unknown = {}) => {
    const reply = await call(tool, args);
    expect(reply.error).toBeNull();
    expect(reply.ok).toBe(true);
    return reply.result;
  };
  /** A user's edit: one undo step. */
  const userRect = () => {
    engine.snapshot();
    engine.canvas.add(new Rect({ left: 500, top: 500, width: 30, height: 30, fill: '#123456', driftpadKind: 'shape' }));
    engine.commit();
  };
  const drawing = () => JSON.stringify(engine.serializeCanvas());
  const objects = () => engine.canvas.getObjects().filter((o) => !isConnectorLabel(o));
  return { host, editor, engine, shows, call, ok, userRect, drawing, objects };
}

describe('the agent executor', () => {
  it('answers every call exactly once: results, refusals, unknown tools and undeliverable replies', async () => {
    const { host, call } = await booted();
    expect(await call('no_such_tool')).toEqual({ id: expect.any(String), ok: false, result: null, error: '前端不支持的 MCP 工具: no_such_tool' });
    expect((await call('canvas_add_elements', { elements: [] })).error).toBe('elements 不能为空');
    // Missing arguments count as an empty record.
    expect((await call('canvas_get_state', null)).ok).toBe(true);
    // A reply the host refuses is followed by one failure reply carrying the refusal.
    let refused = 0;
    host.handlers.mcp_reply = ({ ok }) => {
      if (ok && refused++ === 0) throw new Error('reply too large');
      return null;
    };
    const id = `call-${++nextId}`;
    emitHostEvent('mcp-command', { id, tool: 'canvas_history', arguments: {} });
    await expect.poll(() => host.callsOf('mcp_reply').filter((r) => r.id === id).length).toBe(2);
    await new Promise((r) => setTimeout(r, 50));
    expect(host.callsOf('mcp_reply').filter((r) => r.id === id).map((r) => [r.ok, r.error])).toEqual([[true, null], [false, 'reply too large']]);
  });

  it('adds elements with the defaults as one undo step that marks the drawing dirty', async () => {
    const { editor, engine, ok, objects } = await booted();
    engine.style.color = '#112233';
    engine.style.width = 4;
    const { added } = await ok('canvas_add_elements', { elements: [
      { type: 'rectangle' },
      { type: 'arrow', left: 10, top: 20, label: '  next ' },
      { type: 'text', left: 300, top: 200, text: 'Hi', fill: '#ff0000' },
      { type: 'path', points: [{ x: 0, y: 0 }, { x: '10.5', y: 20 }, { x: 30, y: -4 }], dashed: true },
      { type: 'circle', radius: 1 },
      { type: 'diamond', left: 0, top: 0, width: 80, height: 40, fill: 'transparent' },
    ] });
    expect(added.map((s: any) => [s.kind, s.type])).toEqual([
      ['shape', 'rect'], ['connection', 'path'], ['text', 'itext'], ['stroke', 'path'], ['shape', 'circle'], ['shape', 'polygon'],
    ]);
    expect(new Set(added.map((s: any) => s.id)).size).toBe(6);
    const [rect, arrow, text, path, circle, diamond] = objects();
    expect([rect.left, rect.top, rect.width, rect.height, rect.stroke, rect.strokeWidth, rect.fill]).toEqual([100, 100, 160, 100, '#112233', 4, '']);
    expect(added[0]).toMatchObject({ left: 100, top: 100, width: 164, height: 104, stroke: '#112233' });
    const conn = driftpadFields(arrow).driftpadConnection!;
    expect([conn.start, conn.end, conn.arrow, conn.title]).toEqual([{ x: 10, y: 20 }, { x: 190, y: 20 }, true, 'next']);
    expect(added[1].title).toBe('next');
    expect(engine.canvas.getObjects().some((o) => isConnectorLabel(o) && (o as FabricObject & { text: string }).text === 'next')).toBe(true);
    expect(text.getCenterPoint()).toMatchObject({ x: 300, y: 200 });
    expect([text.fill, (text as any).fontSize]).toEqual(['#ff0000', 28]);
    expect((path as any).path.map((c: unknown[]) => c.join(' ')).join(' ')).toBe('M 0 0 L 10.5 20 L 30 -4');
    expect(path.strokeDashArray).toEqual([12, 8]);
    expect(driftpadFields(path)).toMatchObject({ driftpadKind: 'stroke', driftpadBrushKind: 'normal', driftpadColor: '#112233', driftpadBaseWidth: 4 });
    expect((circle as any).radius).toBe(2);
    expect([diamond.width, diamond.height, diamond.fill]).toEqual([80, 40, '']);
    expect(engine.canvas.getObjects().every((o) => driftpadFields(o).driftpadColorToken === undefined || isConnectorLabel(o))).toBe(true);
    expect(editor.shell.status.state).toBe('dirty');
    await engine.undo();
    expect(engine.canvas.getObjects()).toHaveLength(0);
  });

  it.each([
    ['canvas_add_elements', { elements: 'rect' }, 'elements 不能为空'],
    ['canvas_add_elements', { elements: [{ type: 'rectangle' }, { type: 'star' }] }, '不支持的元素类型: star'],
    ['canvas_add_elements', { elements: [{ type: 'rectangle' }, 7] }, '不支持的元素类型: '],
    ['canvas_add_elements', { elements: [{ type: 'path', points: [{ x: 1, y: 1 }] }] }, 'path 元素至少需要 2 个坐标点 points'],
    ['canvas_add_elements', { elements: [{ type: 'path', points: [{ x: 1, y: 1 }, { x: 'a', y: 2 }] }] }, 'elements[0].points[1].x 必须是数字'],
    ['canvas_add_elements', { elements: [{ type: 'rectangle', left: 'ten' }] }, 'elements[0].left 必须是数字'],
    ['canvas_add_elements', { elements: [{ type: 'ellipse' }, { type: 'text', stroke: 5 }] }, 'elements[1].stroke 必须是字符串'],
    ['canvas_add_elements', { elements: Array.from({ length: 10_000 }, () => ({ type: 'rectangle' })) }, 'elements 一次最多 2000 项，收到 10000 项'],
    ['canvas_update_elements', { updates: [] }, 'updates 不能为空'],
    ['canvas_update_elements', { updates: [{ id: 'u', left: 3 }, { id: 'u', angle: 'steep' }] }, 'updates[1].angle 必须是数字'],
    ['canvas_update_elements', { updates: [{ left: 3 }] }, 'updates[0].id 不能为空'],
    ['canvas_delete_elements', {}, '请提供 ids 或将 clear_all 设为 true'],
    ['canvas_delete_elements', { clear_all: 'yes', ids: [] }, '请提供 ids 或将 clear_all 设为 true'],
    ['canvas_set_view', { background: 'notebook', zoom: 2 }, 'Unsupported canvas background'],
    ['canvas_set_view', { zoom: 'big' }, 'zoom 必须是数字'],
    ['flowchart_create', { nodes: [] }, 'flowchart_create 至少需要 1 个节点'],
    ['flowchart_create', { nodes: [{ key: 'a' }, { title: 'no key' }], clear_existing: true }, 'nodes[1].key 必须是字符串'],
    ['flowchart_create', { nodes: [{ key: 'a' }], edges: 'a->b', clear_existing: true }, 'edges 必须是数组'],
    ['flowchart_create', { nodes: [{ key: 'a', width: 'wide' }], clear_existing: true }, 'nodes[0].width 必须是数字'],
    ['file_manage', { action: 'rename' }, '不支持的 file_manage action: rename'],
    ['file_manage', {}, '不支持的 file_manage action: '],
    ['file_manage', { action: 'open' }, 'open 需要提供 path'],
    ['file_manage', { action: 'save', path: '   ' }, '当前画稿尚未绑定磁盘路径，请传入 path（以 .quillmark 结尾）直接保存'],
    ['live_control', { action: 'explode' }, '不支持的 live_control action: explode'],
  ])('%s %j is refused, changes nothing and leaves the undo stack', async (tool, args, error) => {
    const { engine, call, userRect, drawing } = await booted();
    userRect();
    const before = drawing();
    const depth = engine.undoDepth;
    const view = engine.view;
    const reply = await call(tool, args);
    expect(reply).toMatchObject({ ok: false, result: null, error });
    expect(drawing()).toBe(before);
    expect(engine.undoDepth).toBe(depth);
    expect(engine.view).toEqual(view);
    // Undo now undoes the user's edit, not an empty step.
    await engine.undo();
    expect(engine.canvas.getObjects()).toHaveLength(0);
  });

  it('updates by id: unknown ids are skipped, nodes take paint on their body and a new title, positions follow', async () => {
    const { engine, ok, call, drawing } = await booted();
    const { nodeIds } = await ok('flowchart_create', { nodes: [{ key: 'n', title: 'Start' }], fit_content: false });
    const { added } = await ok('canvas_add_elements', { elements: [{ type: 'rectangle', left: 0, top: 0, width: 50, height: 50 }] });
    const depth = engine.undoDepth;
    const before = drawing();
    expect((await call('canvas_update_elements', { updates: [{ id: 'nope', left: 5 }] })).result).toEqual({ updatedIds: [] });
    expect([drawing(), engine.undoDepth]).toEqual([before, depth]);

    const result = await ok('canvas_update_elements', { updates: [
      { id: 'missing', fill: '#000' },
      { id: nodeIds.n, fill: 'transparent', text: 'Begin', strokeWidth: 3 },
      { id: added[0].id, left: 40, top: 60, dx: 10, dy: -10, stroke: '#abcdef', opacity: 0.5, angle: 0 },
    ] });
    expect(result.updatedIds).toEqual([nodeIds.n, added[0].id]);
    const node = engine.canvas.getObjects().find((o) => driftpadFields(o).driftpadId === nodeIds.n) as NodeGroup;
    expect(nodeBody(node).fill).toBe('');
    expect(nodeBody(node).strokeWidth).toBe(3);
    expect((node.getObjects()[1] as any).text).toBe('Begin');
    const rect = engine.canvas.getObjects().find((o) => driftpadFields(o).driftpadId === added[0].id)!;
    expect([rect.left, rect.top, rect.stroke, rect.opacity]).toEqual([50, 50, '#abcdef', 0.5]);
    expect(engine.undoDepth).toBe(depth + 1);
    await engine.undo();
    expect(drawing()).toBe(before);
  });

  it('deletes by id or clears everything, each one undo step; a connector keeps its end where the node was', async () => {
    const { engine, ok, objects } = await booted();
    const { nodeIds } = await ok('flowchart_create', { nodes: [{ key: 'a' }, { key: 'b' }], edges: [{ from: 'a', to: 'b' }], fit_content: false });
    const connector = objects().find(isConnector)!;
    const endBefore = { ...connector.driftpadConnection.end };
    expect(await ok('canvas_delete_elements', { ids: [nodeIds.b, 'nope'] })).toEqual({ deletedCount: 1 });
    const kept = objects().find(isConnector)!;
    expect(kept.driftpadConnection.end).toEqual({ x: endBefore.x, y: endBefore.y });
    expect(await ok('canvas_delete_elements', { ids: ['nope'] })).toEqual({ deletedCount: 0 });
    const count = engine.canvas.getObjects().length;
    expect(await ok('canvas_delete_elements', { clear_all: true })).toEqual({ cleared: count });
    expect(engine.canvas.getObjects()).toHaveLength(0);
    await engine.undo();
    expect(engine.canvas.getObjects()).toHaveLength(count);
  });

  it('undoes and redoes in clamped steps', async () => {
    const { engine, ok, userRect } = await booted();
    for (let i = 0; i < 25; i += 1) userRect();
    expect(await ok('canvas_history', { action: 'undo', steps: 0 })).toEqual({ action: 'undo', steps: 1 });
    expect(engine.canvas.getObjects()).toHaveLength(24);
    expect(await ok('canvas_history', { action: 'undo', steps: 30 })).toEqual({ action: 'undo', steps: 20 });
    expect(engine.canvas.getObjects()).toHaveLength(4);
    expect(await ok('canvas_history', { action: 'redo', steps: '2' })).toEqual({ action: 'redo', steps: 2 });
    expect(engine.canvas.getObjects()).toHaveLength(6);
    expect(await ok('canvas_history', { action: 'sideways' })).toEqual({ action: 'sideways', steps: 1 });
    expect(engine.canvas.getObjects()).toHaveLength(5);
    expect(await ok('canvas_history', { steps: 'many' })).toEqual({ action: 'undo', steps: null });
    expect(engine.canvas.getObjects()).toHaveLength(5);
  });

  it('sets the paper and the zoom, clamped, keeping the translation', async () => {
    const { engine, ok } = await booted();
    engine.setView({ zoom: 1, x: 30, y: -40 });
    expect(await ok('canvas_set_view', { zoom: 20, background: 'blueprint' })).toEqual({ background: 'blueprint', viewport: { zoom: 8, x: 30, y: -40 } });
    expect(document.querySelector<HTMLElement>('.paper')!.dataset.paper).toBe('blueprint');
    expect((await ok('canvas_set_view', { zoom: 0.01 })).viewport.zoom).toBe(0.1);
    expect(await ok('canvas_set_view', { reset_zoom: true, zoom: 3 })).toEqual({ background: 'blueprint', viewport: { zoom: 1, x: 0, y: 0 } });
  });

  it('reports the state with summaries bottom first and a JPEG of the canvas that decodes', async () => {
    const { ok } = await booted();
    await ok('flowchart_create', { nodes: [{ key: 'a', title: 'A' }, { key: 'b', title: 'B', shape: 'diamond' }], edges: [{ from: 'a', to: 'b', label: 'yes' }], fit_content: false });
    await ok('canvas_add_elements', { elements: [{ type: 'text', text: 'note' }] });
    const state = await ok('canvas_get_state', { include_image: true });
    expect(state.document).toEqual({ name: expect.any(String), path: null, background: 'paper', viewport: { zoom: 1, x: 0, y: 0 } });
    expect(state.count).toBe(4);
    expect(state.elements.map((e: any) => [e.kind, e.type, e.title ?? e.text])).toEqual([
      ['connection', 'path', 'yes'], ['flow-node', 'flow-rectangle', 'A'], ['flow-node', 'flow-diamond', 'B'], ['text', 'itext', 'note'],
    ]);
    expect(state.elements[0].connection.end.nodeId).toBe(state.elements[2].id);
    expect(state.elements[1]).toMatchObject({ stroke: '#3f474d', fill: '#ffffff' });
    expect(state.image_mime).toBe('image/jpeg');
    const bytes = Uint8Array.from(atob(state.image_base64), (c) => c.charCodeAt(0));
    expect([bytes[0], bytes[1]]).toEqual([0xff, 0xd8]);
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/jpeg' }));
    expect(bitmap.width).toBeGreaterThan(0);
    expect((await ok('canvas_get_state')).image_base64).toBeUndefined();
  });
});

describe('the flowchart builder', () => {
  const centre = (o: FabricObject) => { const c = o.getCenterPoint(); return [Math.round(c.x), Math.round(c.y)]; };

  it('lays a, b, c out along the longest path with connectors below the nodes, facing anchors and one undo step', async () => {
    const { engine, ok, objects } = await booted();
    const result = await ok('flowchart_create', {
      nodes: [{ key: 'a', title: 'A' }, { key: 'b', title: 'B', shape: 'hexagon', width: 10 }, { key: 'c', title: 'C', shape: 'circle' }],
      edges: [{ from: 'a', to: 'b', label: '是' }, { from: 'a', to: 'c', fromPort: 7 }, { from: 'b', to: 'c', arrow: false }, { from: 'a', to: 'zzz' }],
      fit_content: false,
    });
    expect(result.edgeCount).toBe(3);
    expect(Object.keys(result.nodeIds)).toEqual(['a', 'b', 'c']);
    const all = objects();
    const nodes = all.filter(isNode);
    const connectors = all.filter(isConnector);
    expect(all.slice(0, 3)).toEqual(connectors);
    expect(nodes.map(centre)).toEqual([[120, 160], [380, 160], [640, 160]]);
    expect(nodes.map((n) => [n.driftpadNode, nodeBody(n).width, nodeBody(n).height])).toEqual([['rectangle', 164, 64], ['rectangle', 48, 64], ['circle', 72, 72]]);
    expect(nodes.every((n) => !nodeBody(n).selectable && !nodeBody(n).evented)).toBe(true);
    expect(connectors.map((c) => [c.driftpadConnection.start.anchor, c.driftpadConnection.end.anchor, c.driftpadConnection.arrow, c.stroke, c.strokeWidth]))
      .toEqual([[1, 3, true, '#3f474d', 1.5], [1, 3, true, '#3f474d', 1.5], [1, 3, false, '#3f474d', 1.5]]);
    expect(connectors[0].driftpadConnection).toMatchObject({ title: '是', start: { nodeId: result.nodeIds.a }, end: { nodeId: result.nodeIds.b } });
    expect(engine.undoDepth).toBe(1);
  });

  it('puts a cycle\'s nodes on the layers the passes reach, and a second chart beside the first', async () => {
    const { engine, ok, objects } = await booted();
    await ok('flowchart_create', { nodes: [{ key: 'a' }, { key: 'b' }, { key: 'c' }], edges: [
      { from: 'a', to: 'b' }, { from: 'a', to: 'c' }, { from: 'b', to: 'c' }, { from: 'c', to: 'a' },
    ], fit_content: false });
    const nodes = objects().filter(isNode);
    expect(nodes.map(centre)).toEqual([[120 + 9 * 260, 160], [120 + 7 * 260, 160], [120 + 8 * 260, 160]]);
    // The connector from c back to a runs above the row: the drawing's top is its top.
    const { right, top } = engine.contentBounds()!;
    await ok('flowchart_create', { nodes: [{ key: 'x' }, { key: 'y', y: 999 }], direction: 'vertical', fit_content: false });
    const added = objects().filter(isNode).slice(3);
    expect(added.map(centre)).toEqual([[Math.round(right + 120), Math.round(top)], [Math.round(right + 120 + 240), 999]]);
  });

  it('clear_existing replaces the drawing, undone in one step; fit is the default', async () => {
    const { engine, ok, userRect, drawing } = await booted();
    userRect();
    const before = drawing();
    await ok('flowchart_create', { nodes: [{ key: 'a' }, { key: 'b' }], edges: [{ from: 'a', to: 'b' }], clear_existing: true });
    expect(engine.canvas.getObjects().some((o) => o.fill === '#123456')).toBe(false);
    expect(engine.view.zoom).not.toBe(1);
    await ok('canvas_history', { action: 'undo' });
    expect(drawing()).toBe(before);
  });
});

describe('documents and presenting', () => {
  it('draws on a new drawing when the start tab is showing', async () => {
    page.host.settings = { ...page.host.settings, launchMode: 'launcher' };
    const { editor, ok } = await booted();
    expect(editor.shell.onLauncher).toBe(true);
    expect((await ok('canvas_get_state')).count).toBe(0);
    expect(editor.shell.onLauncher).toBe(true);
    await ok('canvas_add_elements', { elements: [{ type: 'rectangle' }] });
    expect(editor.shell.onLauncher).toBe(false);
    expect(editor.shell.tabs.drawingTabs).toHaveLength(1);
    expect(editor.shell.engine.canvas.getObjects()).toHaveLength(1);
  });

  it('saves to a path on an unsaved drawing, then saves again without one; new and open go through the queue', async () => {
    const { host, editor, ok } = await booted();
    await ok('canvas_add_elements', { elements: [{ type: 'rectangle' }] });
    const saved = await ok('file_manage', { action: 'save', path: ' /d/plan.quillmark ' });
    expect(saved).toEqual({ action: 'save', path: '/d/plan.quillmark', document: { name: 'plan.quillmark', path: '/d/plan.quillmark' } });
    const first = JSON.parse(host.files.get('/d/plan.quillmark')!);
    expect(first.json.objects).toHaveLength(1);
    expect(editor.shell.status.state).toBe('clean');
    expect(host.draft).toBeNull();
    await ok('canvas_add_elements', { elements: [{ type: 'ellipse' }] });
    expect(await ok('file_manage', { action: 'save' })).toMatchObject({ path: '/d/plan.quillmark' });
    const second = JSON.parse(host.files.get('/d/plan.quillmark')!);
    expect(second.json.objects).toHaveLength(2);
    expect(second.documentId).toBe(first.documentId);
    expect(host.callsOf('save_file').at(-1)).toMatchObject({ path: '/d/plan.quillmark' });

    expect(await ok('file_manage', { action: 'new' })).toEqual({ action: 'new', document: { name: expect.any(String), path: null } });
    expect(editor.shell.tabs.drawingTabs).toHaveLength(2);
    expect(await ok('file_manage', { action: 'open', path: '/d/plan.quillmark' })).toEqual({
      action: 'open', opened: true, document: { name: 'plan.quillmark', path: '/d/plan.quillmark' },
    });
    expect(editor.shell.tabs.drawingTabs).toHaveLength(2);
  });

  it('lists displays with their index and drives a LAN show', async () => {
    const { shows, ok } = await booted();
    expect(await ok('live_list_displays')).toEqual({ displays: [{ index: 0, name: 'Desk', x: 0, y: 0 }, { index: 1, name: 'Beamer', x: 1920, y: 0 }] });
    expect(await ok('live_control')).toEqual({ active: false, paused: false, mode: null, invitation: null });
    expect(await ok('live_control', { action: 'start', mode: 'lan' })).toEqual({ active: true, paused: false, mode: 'lan', invitation: 'http://127.0.0.1:9000/?t=x' });
    expect(shows).toEqual([{ network: true, screen: null }]);
    expect(await ok('live_control', { action: 'pause' })).toMatchObject({ paused: true });
    expect(await ok('live_control', { action: 'resume' })).toMatchObject({ paused: false });
    expect(await ok('live_control', { action: 'stop' })).toMatchObject({ active: false });
  });
});
