// Opening text-heavy drawings in the editor engine, in the application's page
// (its engine as the user has it) or on a bare page in Chromium (a fresh
// engine). Each case is one file text; `floor` does the least any editor must
// do with it on the same page (parse the JSON, measure every line of every
// text on a bare canvas, show one frame); `open` is the editor's open of it.
import { IText, Textbox } from 'fabric';
import { CanvasEngine } from '../../pages/editor/engine/canvas-engine';
import { registerDocumentFormat } from '../../pages/editor/document/properties';

const words = (length: number) => 'lorem ipsum dolor sit amet '.repeat(Math.ceil(length / 27)).slice(0, length);
/** Every field a written record carries, as the editor writes it. */
function written(make: () => IText): Record<string, unknown> {
  registerDocumentFormat();
  const { text: _text, ...fields } = make().toObject() as Record<string, unknown>;
  return fields;
}
const box = (text: string, i = 0) => ({
  ...written(() => new Textbox('x', { width: 300, fontSize: 16 })), left: (i % 50) * 320, top: Math.floor(i / 50) * 400, text,
});
const itext = (text: string) => ({ ...written(() => new IText('x', { fontSize: 16 })), left: 0, top: 0, text });

export const cases: [string, () => Record<string, unknown>[]][] = [
  ['9,000 boxes of 1,500 characters', () => { const fields = box(''); return Array.from({ length: 9_000 }, (_, i) => ({ ...fields, left: (i % 50) * 320, top: Math.floor(i / 50) * 400, text: words(1_500) })); }],
  ['one box of 1 MB', () => [box(words(1_000_000))]],
  ['one text of 100,000 lines', () => [itext('line\n'.repeat(100_000))]],
  ['one text at the limits: 1 MiB', () => [itext(words(1_048_576))]],
  ['one text at the limits: 200,000 lines', () => [itext('x\n'.repeat(199_999) + 'x')]],
];

let engine: CanvasEngine | null = null;
let fileText = '';

function editorEngine(): CanvasEngine {
  const own = (window as unknown as { __quillmarkEngine?: CanvasEngine }).__quillmarkEngine;
  if (own) return own;
  if (!engine) {
    const paper = document.createElement('div');
    paper.style.cssText = 'position:fixed;left:0;top:0;width:1280px;height:720px';
    const canvas = document.createElement('canvas');
    paper.append(canvas);
    document.body.append(paper);
    engine = new CanvasEngine({ canvasElement: canvas, paperElement: paper });
  }
  return engine;
}

/** The longest the main thread went without running a task, from now until the returned function is called. */
function watchStalls(): () => number {
  let last = performance.now();
  let longest = 0;
  let watching = true;
  const tick = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (watching) setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
  return () => {
    watching = false;
    return Math.max(longest, performance.now() - last);
  };
}

/** Resolves once a frame after the current one has been produced. */
const painted = () => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

/** Keeps the page's main thread busy for `ms`: tells its process from the browser's others. */
export function spin(ms: number): number {
  const until = performance.now() + ms;
  let turns = 0;
  while (performance.now() < until) turns += 1;
  return turns;
}

export interface Timing { ms: number; stallMs: number; outcome: string }

export function prepare(index: number): { name: string; characters: number; megabytes: number } {
  const [name, make] = cases[index];
  const objects = make();
  fileText = JSON.stringify({ version: 4, json: { version: '7.4.0', objects }, background: 'paper' });
  const characters = objects.reduce((n, o) => n + (o.text as string).length, 0);
  return { name, characters, megabytes: fileText.length / 1e6 };
}

export async function floor(): Promise<Timing> {
  await painted();
  const stalls = watchStalls();
  const started = performance.now();
  const doc = JSON.parse(fileText) as { json: { objects: { text: string }[] } };
  const context = document.createElement('canvas').getContext('2d')!;
  context.font = '16px sans-serif';
  let width = 0;
  for (const { text } of doc.json.objects) for (const line of text.split('\n')) width += context.measureText(line).width;
  await painted();
  const ms = performance.now() - started;
  return { ms, stallMs: stalls(), outcome: width > 0 ? 'measured' : 'nothing measured' };
}

export async function open(): Promise<Timing> {
  const target = editorEngine();
  await painted();
  const stalls = watchStalls();
  const started = performance.now();
  let outcome = 'opened';
  try {
    await target.replaceDocument(JSON.parse(fileText));
    await painted();
  } catch (error) {
    outcome = `refused: ${(error as Error).message}`;
  }
  const ms = performance.now() - started;
  const stallMs = stalls();
  fileText = '';
  await target.replaceDocument({ version: 4, json: { objects: [] } });
  return { ms, stallMs, outcome };
}
