import { describe, expect, it } from 'vitest';
import { AGENT_TOOLS, CONTRACT_AGENT_TOOLS, callerRejection, readArguments, type CommandName } from './channel';

describe('the channel contract', () => {
  it('declares the same agent tools as the page types them', () => {
    expect(Object.keys(AGENT_TOOLS).sort()).toEqual([...CONTRACT_AGENT_TOOLS].sort());
  });

  it.each<[CommandName, unknown, Record<string, unknown> | string]>([
    ['open_file', {}, { path: null }],
    ['open_file', { path: '/a', extra: 1 }, { path: '/a' }],
    ['open_file', undefined, { path: null }],
    ['open_file', [], 'invalid arguments for command `open_file`: expected an object'],
    ['open_file', { path: 3 }, 'invalid argument `path` for command `open_file`: expected a string or null'],
    ['save_file', { path: null, text: 't', name: 'n' }, 'invalid argument `stamp` for command `save_file`: missing required key'],
    ['start_show', { network: true, screen: 1.5 }, 'invalid argument `screen` for command `start_show`: expected an integer or null'],
    ['start_show', { network: 'yes' }, 'invalid argument `network` for command `start_show`: expected a boolean'],
    ['save_settings', { settings: [] }, 'invalid argument `settings` for command `save_settings`: expected an object'],
    ['mcp_reply', { id: 'x', ok: true }, { id: 'x', ok: true, result: null, error: null }],
  ])('reads %s arguments %j as the host does', (command, raw, expected) => {
    if (typeof expected === 'string') expect(() => readArguments(command, raw)).toThrow(expected);
    else expect(readArguments(command, raw)).toEqual(expected);
  });

  it.each<[CommandName, string, string | null]>([
    ['get_settings', 'audience', null],
    ['save_file', 'main', null],
    ['save_file', 'settings', '此窗口只支持观看'],
    ['audience_ready', 'main', '仅观众窗口可请求同步'],
    ['mcp_status', 'settings', null],
    ['mcp_status', 'audience', '此窗口无权读取 MCP 状态'],
  ])('answers %s from the %s window with %s', (command, caller, rejection) => {
    expect(callerRejection(command, caller)).toBe(rejection);
  });
});
