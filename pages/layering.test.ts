// Keeps the dependency graph one-way: a folder in the left column never imports from
// the folders beside it. Adding an edge here needs a reason, not a quick fix.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';

const root = dirname(new URL(import.meta.url).pathname);

const forbidden: Array<[from: string, to: string[]]> = [
  ['editor/shell', ['editor/lifecycle']],
  ['editor/lifecycle', ['editor/shell']],
  // The engine knows nothing of tabs, the host or the chrome around the canvas.
  ['editor/engine', ['editor/shell', 'editor/lifecycle', 'editor/tabs', 'editor/present', 'editor/library',
    'editor/start-screen', 'editor/sidebar', 'editor/command-search', 'shared/host.ts', 'shared/channel.ts', 'shared/host-call.ts']],
  // Shared code may draw with the editor's renderers, never reach its interface.
  ['shared', ['editor/shell', 'editor/lifecycle', 'editor/tabs', 'editor/present', 'editor/library', 'editor/start-screen',
    'editor/sidebar', 'editor/command-search', 'editor/export', 'editor/tools', 'settings', 'audience', 'viewer']],
];

function sources(folder: string): string[] {
  const found: string[] = [];
  for (const name of readdirSync(folder)) {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) found.push(...sources(path));
    else if (/\.ts$/.test(name) && !/\.test\.ts$/.test(name)) found.push(path);
  }
  return found;
}

function importsOf(file: string): string[] {
  const text = readFileSync(file, 'utf8');
  const specifiers = [...text.matchAll(/(?:import|export)\s[^'"]*?from\s+'([^']+)'|import\(\s*'([^']+)'\s*\)/g)]
    .map((match) => match[1] ?? match[2])
    .filter((specifier) => specifier.startsWith('.'));
  return specifiers.map((specifier) => relative(root, resolve(dirname(file), specifier)));
}

describe('page layering', () => {
  it.each(forbidden)('%s imports none of %j', (from, targets) => {
    const offending: string[] = [];
    for (const file of sources(join(root, from))) {
      for (const target of importsOf(file)) {
        if (targets.some((blocked) => target === blocked.replace(/\.ts$/, '') || target.startsWith(`${blocked}/`)))
          offending.push(`${relative(root, file)} → ${target}`);
      }
    }
    expect(offending).toEqual([]);
  });
});
