import { describe, expect, it } from 'vitest';
import { bindsToFile, dataUrlToFile, droppedKind, fileName, suggestedFileName } from './file-names';
import { decodeDraft, encodeDraft } from './recovery-draft';

describe('file names and binding', () => {
  it.each([
    ['/d/a.quillmark', { version: 4 }, true],
    ['/d/A.DRIFTPAD', { version: 4 }, true],
    ['/d/a.quillmark', { version: 3 }, false],
    ['/d/a.json', { version: 4 }, false],
    ['/d/a.quillmark.bak', { version: 4 }, false],
    ['/d/a.quillmark', null, false],
  ])('%s with %o binds: %s', (path, doc, expected) => {
    expect(bindsToFile(path, doc)).toBe(expected);
  });

  it('suggests a .quillmark name and reads the last path element', () => {
    expect(suggestedFileName('Plan.json')).toBe('Plan.quillmark');
    expect(suggestedFileName('Plan.driftpad')).toBe('Plan.quillmark');
    expect(suggestedFileName('Untitled')).toBe('Untitled.quillmark');
    expect(fileName('/home/u/Docs/a b.quillmark')).toBe('a b.quillmark');
    expect(fileName('C:\\Users\\u\\x.json')).toBe('x.json');
  });

  it.each([['a.PNG', 'image'], ['a.jpeg', 'image'], ['a.webp', 'image'], ['a.Json', 'drawing'], ['a.gif', 'other'], ['a.txt', 'other']])(
    'dropped %s is a %s', (path, kind) => expect(droppedKind(path)).toBe(kind));

  it('decodes a data URL into a typed, named file', async () => {
    const file = dataUrlToFile('data:image/png;base64,iVBORw0K', 'shot.png');
    expect(file.name).toBe('shot.png');
    expect(file.type).toBe('image/png');
    expect([...new Uint8Array(await file.arrayBuffer())]).toEqual([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a]);
    expect(() => dataUrlToFile('not a url', 'x.png')).toThrow();
  });
});

describe('recovery draft', () => {
  it('round-trips and refuses what is not a draft', () => {
    const text = JSON.stringify({ version: 4, json: { objects: [] }, documentId: 'd1' });
    expect(decodeDraft(encodeDraft({ name: 'Sketch', text }))).toEqual({ name: 'Sketch', text });
    expect(decodeDraft(null)).toBeNull();
    expect(decodeDraft('')).toBeNull();
    expect(decodeDraft('{broken')).toBeNull();
    expect(decodeDraft('{"name":"x"}')).toBeNull();
  });
});
