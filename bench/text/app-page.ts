// Opening text-heavy drawings in the running editor: the documents the text
// limits refuse, and the largest ones they let through.
import type { CanvasEngine } from '../../pages/editor/engine/canvas-engine';

export interface TextFigure {
  name: string;
  characters: number;
  openMs: number;
  outcome: string;
  /** The same characters measured line by line on a bare canvas: the least any layout must do. */
  floorMs: number;
}

const words = (length: number) => 'lorem ipsum dolor sit amet '.repeat(Math.ceil(length / 27)).slice(0, length);
const box = (text: string, i = 0) => ({ type: 'Textbox', left: (i % 50) * 320, top: Math.floor(i / 50) * 400, width: 300, fontSize: 16, text });
const itext = (text: string) => ({ type: 'IText', left: 0, top: 0, fontSize: 16, text });

const cases: [string, () => Record<string, unknown>[]][] = [
  ['9,000 boxes of 1,500 characters', () => Array.from({ length: 9_000 }, (_, i) => box(words(1_500), i))],
  ['one box of 1 MB', () => [box(words(1_000_000))]],
  ['one text of 100,000 lines', () => [itext('line\n'.repeat(100_000))]],
  ['one text of 20,000 characters', () => [itext(words(20_000))]],
  ['one text of 2,000 lines', () => [itext('a line of text\n'.repeat(1_999) + 'end')]],
  ['250 boxes of 1,000 characters', () => Array.from({ length: 250 }, (_, i) => box(words(1_000), i))],
  ['1,000 boxes of 250 characters', () => Array.from({ length: 1_000 }, (_, i) => box(words(250), i))],
];

function floor(texts: string[]): number {
  const context = document.createElement('canvas').getContext('2d')!;
  context.font = '16px sans-serif';
  const started = performance.now();
  let width = 0;
  for (const text of texts) for (const line of text.split('\n')) width += context.measureText(line).width;
  if (width < 0) throw new Error('unreachable');
  return performance.now() - started;
}

/** `only`: indices of the cases to run (all when empty). */
export async function run(only: number[] = []): Promise<TextFigure[]> {
  const engine = (window as unknown as { __quillmarkEngine?: CanvasEngine }).__quillmarkEngine;
  if (!engine) throw new Error('the editor engine is not on the page');
  const figures: TextFigure[] = [];
  for (const [index, [name, make]] of cases.entries()) {
    if (only.length > 0 && !only.includes(index)) continue;
    const objects = make();
    const texts = objects.map((o) => o.text as string);
    const fileText = JSON.stringify({ version: 4, json: { version: '7.4.0', objects }, background: 'paper' });
    const started = performance.now();
    let outcome = 'opened';
    try {
      await engine.replaceDocument(JSON.parse(fileText));
      engine.canvas.renderAll();
    } catch (error) {
      outcome = `refused: ${(error as Error).message}`;
    }
    const openMs = performance.now() - started;
    figures.push({ name, characters: texts.reduce((n, t) => n + t.length, 0), openMs, outcome, floorMs: floor(texts) });
    await engine.replaceDocument({ version: 4, json: { objects: [] } });
  }
  return figures;
}
