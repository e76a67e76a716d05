/**
 * The editor side of the agent's tool calls: the host forwards each call as
 * `mcp-command`, the executor runs the tool on the current drawing and
 * answers exactly once with `mcp_reply`, a failure included.
 */
import type { AgentCommand } from '../../shared/channel';
import type { CanvasToolsContext } from './canvas-tools';
import {
  canvasAddElements, canvasDeleteElements, canvasGetState, canvasHistory, canvasSetView, canvasUpdateElements,
} from './canvas-tools';
import { createFlowchart } from './flowchart';
import { nonBlank, type Json } from './args';

export interface ShowStatus { active: boolean; paused: boolean; mode: string | null; invitation: string | null }

/** The presentation controller as the agent drives it. */
export interface AgentShow {
  readonly status: ShowStatus;
  start(mode: 'local' | 'screen' | 'lan', display?: number | null): Promise<ShowStatus>;
  setPaused(paused: boolean): Promise<ShowStatus>;
  stop(): Promise<ShowStatus>;
}

/** Everything the executor reaches, handed over once at boot. */
export interface AgentContext extends CanvasToolsContext {
  show: AgentShow;
  displays(): Promise<unknown[]>;
  /** A new untitled drawing in a new tab, through the serial queue. */
  newDocument(): Promise<void>;
  /** Opens (or switches to) the drawing at the path, through the serial queue; whether it is shown. */
  openDocument(path: string): Promise<boolean>;
  /** Saves to the path, or with none the bound drawing; resolves the saved path. */
  saveDocument(path: string | null): Promise<string>;
  /** Opens a new drawing when the start tab is showing, so new objects land on a drawing the user sees. */
  ensureDrawing(): Promise<void>;
}

/** Tools that put new objects on the canvas. */
const CREATING = new Set(['canvas_add_elements', 'flowchart_create']);

export const NEEDS_PATH = '当前画稿尚未绑定磁盘路径，请传入 path（以 .quillmark 结尾）直接保存';

async function fileManage(ctx: AgentContext, args: Json): Promise<Json> {
  const action = typeof args.action === 'string' ? args.action : '';
  if (action === 'new') {
    await ctx.newDocument();
    return { action, document: ctx.getDocumentInfo() };
  }
  if (action === 'open') {
    const path = typeof args.path === 'string' ? args.path : '';
    if (!path) throw new Error('open 需要提供 path');
    const opened = await ctx.openDocument(path);
    return { action, opened, document: ctx.getDocumentInfo() };
  }
  if (action === 'save') {
    const path = nonBlank(args.path) ?? null;
    if (path === null && ctx.getDocumentInfo().path === null) throw new Error(NEEDS_PATH);
    const saved = await ctx.saveDocument(path);
    return { action, path: saved, document: ctx.getDocumentInfo() };
  }
  throw new Error(`不支持的 file_manage action: ${action}`);
}

async function liveControl(ctx: AgentContext, args: Json): Promise<ShowStatus> {
  const action = args.action === undefined || args.action === null ? 'status' : String(args.action);
  switch (action) {
    case 'status': return ctx.show.status;
    case 'start': {
      const mode = args.mode === 'lan' || args.mode === 'screen' ? args.mode : 'local';
      const screen = typeof args.screen_index === 'number' ? args.screen_index : null;
      return ctx.show.start(mode, screen);
    }
    case 'pause': return ctx.show.setPaused(true);
    case 'resume': return ctx.show.setPaused(false);
    case 'stop': return ctx.show.stop();
    default: throw new Error(`不支持的 live_control action: ${action}`);
  }
}

type Tool = (ctx: AgentContext, args: Json) => unknown;

const TOOLS: Record<string, Tool> = {
  canvas_get_state: canvasGetState,
  canvas_add_elements: canvasAddElements,
  canvas_update_elements: canvasUpdateElements,
  canvas_delete_elements: canvasDeleteElements,
  canvas_history: canvasHistory,
  canvas_set_view: canvasSetView,
  flowchart_create: (ctx, args) => {
    const result = createFlowchart(ctx.engine, args, () => ctx.fitDrawing());
    ctx.onStatusRefresh();
    return result;
  },
  file_manage: fileManage,
  live_list_displays: async (ctx) => ({
    displays: (await ctx.displays()).map((display, index) => ({ index, ...(display as Json) })),
  }),
  live_control: liveControl,
};

/** Runs one tool; throws the message the agent gets. */
export async function runTool(ctx: AgentContext, tool: string, args: unknown): Promise<unknown> {
  const run = Object.hasOwn(TOOLS, tool) ? TOOLS[tool] : null;
  if (!run) throw new Error(`前端不支持的 MCP 工具: ${tool}`);
  const record = typeof args === 'object' && args !== null && !Array.isArray(args) ? args as Json : {};
  if (CREATING.has(tool)) await ctx.ensureDrawing();
  return run(ctx, record);
}

/** A tool without a result answers null; the reply travels as JSON text (undefined members dropped, non-finite numbers as null). */
function asJson(value: unknown): unknown {
  return value === undefined ? null : value;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

export interface Reply { id: string; ok: boolean; result: unknown; error: string | null }

/** Runs a forwarded call and answers it once; a reply that cannot be delivered becomes a failure reply. */
export async function answerCommand(ctx: AgentContext, command: AgentCommand, send: (reply: Reply) => Promise<unknown>): Promise<void> {
  const id = String(command?.id ?? '');
  let reply: Reply;
  try {
    reply = { id, ok: true, result: asJson(await runTool(ctx, String(command?.tool ?? ''), command?.arguments)), error: null };
  } catch (error) {
    reply = { id, ok: false, result: null, error: messageOf(error) };
  }
  try {
    await send(reply);
  } catch (error) {
    if (!reply.ok) return;
    // The host's time-out speaks for a failure reply that cannot be delivered either.
    await send({ id, ok: false, result: null, error: messageOf(error) }).catch(() => {});
  }
}
