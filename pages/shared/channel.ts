// The page channel as one declared contract. The data (command names, argument
// keys and wire types, calling windows, event and agent tool names) lives in
// channel-contract.json, which the host's tests read too; the types below give
// each entry its TypeScript shape, and the checks at the end stop the two from
// drifting apart at compile time.

import contract from './channel-contract.json';
import type { AppSettings } from './settings-types';

export type WindowLabel = 'main' | 'settings' | 'audience';

export interface OpenedDrawing { path: string; text: string; stamp: string }
export interface SavedDrawing { path: string; stamp: string }
export interface FolderEntry { path: string; name: string; folder: boolean }
export interface Workspace { id: string; name: string; roots: string[] }

/** What mcp_status answers. */
export interface McpStatus {
  running: boolean;
  port: number | null;
  bridgePath: string | null;
  binaryPath: string | null;
  configSnippet: unknown;
}

export interface ShowStats { viewerCount: number; maxViewers: number | null }

export interface ViewerComment {
  /** 1 for a show's first comment, then one more per comment. */
  id: number;
  text: string;
  author: string;
  danmaku: boolean;
  ts: number;
  fromHost: boolean;
}

/** A tool call the agent's server forwards for the editor page to run; answered with mcp_reply. */
export interface AgentCommand {
  id: string;
  tool: AgentToolName;
  arguments: Record<string, unknown>;
}

type NoArgs = Record<never, never>;

/** Every host command: its arguments as the page sends them and its answer. */
export interface Commands {
  open_file: { args: { path?: string | null }; result: OpenedDrawing | null };
  save_file: { args: { path?: string | null; stamp: string; text: string; name: string }; result: SavedDrawing | null };
  save_file_to_path: { args: { path: string; text: string }; result: SavedDrawing };
  workspace: { args: { action: string; id: string; value: string }; result: Workspace[] };
  list_folder: { args: { path: string }; result: FolderEntry[] };
  find_drawings: { args: { id: string; query: string }; result: string[] };
  create_subfolder: { args: { dirPath: string; name: string }; result: string };
  create_drawing_in_folder: { args: { dirPath: string; name: string; background?: string | null }; result: string };
  rename_drawing: { args: { path: string; newName: string }; result: string };
  reveal_file: { args: { path: string }; result: null };
  /** Without `text` reads the draft; an empty `text` clears it. */
  recovery: { args: { text?: string | null }; result: string | null };
  dropped_image: { args: { path: string }; result: string };
  document_open_queue: { args: NoArgs; result: string[] };
  get_settings: { args: NoArgs; result: AppSettings };
  save_settings: { args: { settings: AppSettings }; result: AppSettings };
  open_settings: { args: NoArgs; result: null };
  open_external_url: { args: { url: string }; result: null };
  start_show: { args: { network: boolean; screen?: number | null }; result: unknown };
  stop_show: { args: NoArgs; result: null };
  show_stats: { args: NoArgs; result: ShowStats };
  displays: { args: NoArgs; result: unknown[] };
  audience_ready: { args: NoArgs; result: null };
  publish_audience_update: { args: { id: string; update: Record<string, unknown> }; result: null };
  post_host_comment: { args: { text: string; danmaku?: boolean | null }; result: null };
  mcp_status: { args: NoArgs; result: McpStatus };
  mcp_reply: { args: { id: string; ok: boolean; result?: unknown; error?: string | null }; result: null };
  save_export: { args: { kind: string; name: string; data: string }; result: boolean };
}

/** Every host → page event and its payload. */
export interface Events {
  'settings-changed': AppSettings;
  /** A File menu item's action name. */
  'file-menu': string;
  'document-open': null;
  /** Paths, then the drop point in page coordinates. */
  'files-dropped': [string[], number, number];
  'window-close-requested': null;
  'viewer-comment': ViewerComment;
  /** The show's id. */
  'audience-ready': string;
  'audience-update': Record<string, unknown>;
  'audience-closed': null;
  'mcp-command': AgentCommand;
  'mcp-workspace-updated': { selectProjectId?: string | null };
}

/** The agent's tools that the editor page runs. */
export const AGENT_TOOLS = {
  canvas_get_state: true,
  canvas_add_elements: true,
  canvas_update_elements: true,
  canvas_delete_elements: true,
  canvas_history: true,
  canvas_set_view: true,
  flowchart_create: true,
  live_list_displays: true,
  live_control: true,
  file_manage: true,
} as const;

export type AgentToolName = keyof typeof AGENT_TOOLS;
export type CommandName = keyof Commands;
export type EventName = keyof Events;
export type ArgsOf<K extends CommandName> = Commands[K]['args'];
export type ResultOf<K extends CommandName> = Commands[K]['result'];

// ---- the declared data, as the host reads it ----------------------------------------

export type WireType = keyof typeof contract.argumentTypes;
export type CallerName = keyof typeof contract.callers;

export interface CommandSpec {
  args: Record<string, WireType>;
  callers: CallerName[];
}

export const COMMAND_SPECS = contract.commands as unknown as Record<CommandName, CommandSpec>;
export const CONTRACT_AGENT_TOOLS: readonly string[] = contract.agentTools;

export function isCommandName(name: string): name is CommandName {
  return Object.hasOwn(COMMAND_SPECS, name);
}

export function argumentError(command: string, key: string, problem: string): string {
  return `invalid argument \`${key}\` for command \`${command}\`: ${problem}`;
}

export function unknownCommandError(command: string): string {
  return `unknown command \`${command}\``;
}

function typeProblem(type: WireType, present: boolean, value: unknown): string | null {
  const absentOrNull = !present || value === null;
  const required = (test: boolean, expected: string) => (!present ? 'missing required key' : test ? null : `expected ${expected}`);
  const optional = (test: boolean, expected: string) => (absentOrNull || test ? null : `expected ${expected} or null`);
  const isInteger = typeof value === 'number' && Number.isInteger(value);
  const isObject = typeof value === 'object' && value !== null && !Array.isArray(value);
  switch (type) {
    case 'string': return required(typeof value === 'string', 'a string');
    case 'string?': return optional(typeof value === 'string', 'a string');
    case 'boolean': return required(typeof value === 'boolean', 'a boolean');
    case 'boolean?': return optional(typeof value === 'boolean', 'a boolean');
    case 'integer': return required(isInteger, 'an integer');
    case 'integer?': return optional(isInteger, 'an integer');
    case 'object': return required(isObject, 'an object');
    case 'any': return null;
  }
}

/**
 * Reads a command's arguments as the host does: each declared key checked
 * against its wire type, optional keys present as null, undeclared keys
 * dropped. Throws the host's error text.
 */
export function readArguments(command: CommandName, raw: unknown): Record<string, unknown> {
  if (raw !== null && raw !== undefined && (typeof raw !== 'object' || Array.isArray(raw))) {
    throw new Error(`invalid arguments for command \`${command}\`: expected an object`);
  }
  const given = (raw ?? {}) as Record<string, unknown>;
  const args: Record<string, unknown> = {};
  for (const [key, type] of Object.entries(COMMAND_SPECS[command].args)) {
    const present = Object.hasOwn(given, key);
    const problem = typeProblem(type, present, given[key]);
    if (problem) throw new Error(argumentError(command, key, problem));
    args[key] = present ? given[key] : null;
  }
  return args;
}

/** The host's refusal text when `caller` may not call `command`, or null. */
export function callerRejection(command: CommandName, caller: string): string | null {
  const callers = COMMAND_SPECS[command].callers;
  if (callers.includes('*') || callers.includes(caller as CallerName)) return null;
  return (contract.rejections as Record<string, string>)[callers.join(' ')] ?? null;
}

// ---- compile-time agreement between the types and the data -----------------------------

type Same<A, B> = [A] extends [B] ? ([B] extends [A] ? true : false) : false;
type Holds<T extends true> = T;
type Declared = typeof contract;

export type CommandNamesAgree = Holds<Same<CommandName, keyof Declared['commands']>>;
export type EventNamesAgree = Holds<Same<EventName, keyof Declared['events']>>;
type ArgumentKeys = { [K in CommandName]: Same<keyof ArgsOf<K>, keyof Declared['commands'][K]['args']> };
export type ArgumentKeysAgree = Holds<false extends ArgumentKeys[CommandName] ? false : true>;
