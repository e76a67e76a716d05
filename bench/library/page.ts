// Runs inside the application's editor page: the command search and the start
// screen's folder view over a large linked folder, timed from the user's act
// to the results on screen, beside the host command alone.

interface Editor {
  shell: { dispatcher: { run(name: string): Promise<boolean> } };
  library: {
    search: { close(): void };
    startScreen: { go(section: string, root?: string | null): void };
    library: { workspaces: { roots: string[] } };
  };
}

export interface LibraryFigures {
  roots: string[];
  /** Keystroke (input event) to results shown, the 160 ms pause included. */
  keystrokeMs: number[];
  /** The search's own part: from the end of the pause to results shown. */
  searchMs: number[];
  /** find_drawings alone over the channel. */
  findFloorMs: number[];
  /** Subfolder click to its drawings shown. */
  folderMs: number[];
  /** list_folder alone over the channel. */
  listFloorMs: number[];
  itemsPerFolder: number;
}

const frame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

function host(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  const channel = (window as unknown as { webkit: { messageHandlers: { host: { postMessage(m: unknown): Promise<unknown> } } } }).webkit;
  return channel.messageHandlers.host.postMessage({ cmd, args });
}

function nextEvent(target: EventTarget, name: string, accept: () => boolean): Promise<number> {
  return new Promise((resolve) => {
    const on = () => {
      if (!accept()) return;
      target.removeEventListener(name, on);
      resolve(performance.now());
    };
    target.addEventListener(name, on);
  });
}

export async function run(queries: string[], folderCount: number): Promise<LibraryFigures> {
  const editor = (window as unknown as { __quillmarkEditor?: Editor }).__quillmarkEditor;
  if (!editor) throw new Error('the editor is not on the page');
  const roots = editor.library.library.workspaces.roots;
  const figures: LibraryFigures = { roots, keystrokeMs: [], searchMs: [], findFloorMs: [], folderMs: [], listFloorMs: [], itemsPerFolder: 0 };

  // The command search: one keystroke completes each query.
  await editor.shell.dispatcher.run('search');
  const input = document.querySelector<HTMLInputElement>('.search-input')!;
  const results = document.querySelector<HTMLElement>('.search-results')!;
  for (const query of queries) {
    input.value = query.slice(0, -1);
    await new Promise((resolve) => setTimeout(resolve, 250));
    const shown = nextEvent(results, 'search:shown', () => input.value === query);
    const pauseOver = new Promise<number>((resolve) => setTimeout(() => resolve(performance.now()), 160));
    const start = performance.now();
    input.value = query;
    input.dispatchEvent(new InputEvent('input', { bubbles: true, data: query.slice(-1), inputType: 'insertText' }));
    const [, searchStart] = await Promise.all([shown, pauseOver]);
    await frame();
    const painted = performance.now();
    figures.keystrokeMs.push(painted - start);
    figures.searchMs.push(painted - searchStart);
    const t0 = performance.now();
    await host('find_drawings', { id: '*', query });
    figures.findFloorMs.push(performance.now() - t0);
  }
  editor.library.search.close();

  // The start screen: a click on a subfolder chip lists its drawings.
  await editor.shell.dispatcher.run('launcher');
  const root = roots[0];
  const content = document.querySelector<HTMLElement>('.start-content')!;
  for (let i = 0; i < folderCount; i += 1) {
    const listedRoot = nextEvent(content, 'start-screen:listed', () => true);
    editor.library.startScreen.go('folder', root);
    await listedRoot;
    await frame();
    const chips = [...content.querySelectorAll<HTMLElement>('.folder-chip')];
    const chip = chips[(i * 7) % chips.length];
    const listed = nextEvent(content, 'start-screen:listed', () => true);
    const start = performance.now();
    chip.click();
    await listed;
    await frame();
    figures.folderMs.push(performance.now() - start);
    figures.itemsPerFolder = content.querySelectorAll('.drawing-item').length;
    const t0 = performance.now();
    await host('list_folder', { path: chip.dataset.path });
    figures.listFloorMs.push(performance.now() - t0);
  }
  return figures;
}
