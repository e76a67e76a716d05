import { describe, expect, it } from 'vitest';
import { Group, IText, type FabricObject } from 'fabric';
import { loadTranslations, setLanguage, t } from '../../shared/i18n';
import { editorOnFakeHost } from '../../test-support/editor-on-fake-host';
import { PALETTES } from '../document/colors';
import { driftpadFields } from '../document/properties';
import { readDrawingDocument } from '../document/reader';
import { isConnector, isMindTopic, isNode, type Connector } from '../diagrams/model';
import type { BootedEditor } from '../boot';
import { buildContext, buildTemplate } from './builders';
import { BOARDS, TEMPLATES, templateById, type Template } from './catalogue';
import '../editor.css';

const page = editorOnFakeHost({ sampleUrl: new URL('./sample.quillmark', import.meta.url).href });

/** Every text in stacking order, node and topic titles included. */
function texts(objects: readonly FabricObject[]): string[] {
  return objects.flatMap((o) => (o instanceof Group ? texts(o.getObjects()) : o instanceof IText ? [o.text] : []));
}

async function choose(e: BootedEditor, id: string): Promise<void> {
  expect(await e.shell.dispatcher.run(`template:${id}`)).toBe(true);
}

const withContent = TEMPLATES.filter((template) => template.kind !== 'blank' && template.kind !== 'sample');

describe('choosing a template', () => {
  it.each(TEMPLATES.filter((template) => template.kind !== 'sample').map((template) => [template.id, template] as const))(
    '%s opens on its paper with nothing to undo, and reads back unchanged', async (_id, template: Template) => {
      const e = await page.boot();
      const { engine } = e.shell;
      await choose(e, template.id);
      const tab = e.shell.activeDrawing()!;
      expect(engine.background).toBe(template.background);
      expect(tab.name).toBe(template.kind === 'blank' ? 'Untitled' : t(template.titleKey));
      const objects = engine.canvas.getObjects();
      if (template.kind === 'blank') {
        expect(objects).toHaveLength(0);
        expect(tab.revision).toBe(tab.savedRevision);
        return;
      }
      expect(objects.length).toBeGreaterThan(2);
      expect(tab.revision).not.toBe(tab.savedRevision);
      // Bound connectors end on nodes of the same drawing.
      const ids = new Set(objects.map((o) => driftpadFields(o).driftpadId));
      for (const connector of objects.filter(isConnector)) {
        expect(ids.has(connector.driftpadConnection.start.nodeId)).toBe(true);
        expect(ids.has(connector.driftpadConnection.end.nodeId)).toBe(true);
        expect(connector.driftpadConnection.route!.length).toBeGreaterThan(1);
      }
      // The whole content is in view.
      const view = engine.view;
      const bounds = engine.contentBounds()!;
      expect(bounds.left * view.zoom + view.x).toBeGreaterThanOrEqual(0);
      expect(bounds.right * view.zoom + view.x).toBeLessThanOrEqual(engine.canvas.width);
      expect(bounds.bottom * view.zoom + view.y).toBeLessThanOrEqual(engine.canvas.height);

      const before = JSON.stringify(engine.serializeCanvas());
      expect(engine.undoDepth).toBe(0);
      await engine.undo();
      expect(JSON.stringify(engine.serializeCanvas())).toBe(before);

      const doc = JSON.parse(JSON.stringify({ ...engine.documentSnapshot(), documentId: tab.documentId }));
      const read = await readDrawingDocument(doc);
      expect({ partial: read.partial, skipped: read.skipped, count: read.objects.length }).toEqual({ partial: false, skipped: 0, count: objects.length });
      await engine.replaceDocument(doc);
      expect(JSON.stringify(engine.serializeCanvas())).toBe(before);
    });

  it('opens the mind map with the select tool and its central topic selected', async () => {
    const e = await page.boot();
    await choose(e, 'mindmap');
    const { engine } = e.shell;
    const topics = engine.canvas.getObjects().filter(isMindTopic);
    expect(texts(topics)).toEqual(['Central topic', 'Ideas', 'Questions', 'Next steps']);
    expect(engine.tool).toBe('select');
    expect(engine.selectedObjects()).toEqual([topics[0]]);
    // Children stacked top to bottom, right of the centre.
    const centres = topics.map((topic) => topic.getCenterPoint());
    expect(centres[1].y).toBeLessThan(centres[2].y);
    expect(centres[2].y).toBeLessThan(centres[3].y);
    expect(centres.slice(1).every((c) => c.x > centres[0].x + 100)).toBe(true);
  });

  it('reuses a pristine drawing for a blank paper and refuses at the tab limit', async () => {
    const e = await page.boot();
    const first = e.shell.activeDrawing()!;
    await choose(e, 'blank-watercolor');
    expect(e.shell.tabs.drawingTabs).toEqual([first]);
    expect(e.shell.engine.background).toBe('watercolor');

    await choose(e, 'work-kanban');
    expect(e.shell.tabs.drawingTabs).toEqual([first]);
    e.shell.applySettings({ ...e.shell.settings, maxOpenTabs: 1 });
    const objects = e.shell.engine.canvas.getObjects().length;
    await choose(e, 'flow-approval');
    expect(e.shell.tabs.drawingTabs).toEqual([first]);
    await expect.poll(() => document.querySelector('.message-strip')!.textContent).toBe(t('tabs.limitReached', { max: 1 }));
    expect(e.shell.engine.canvas.getObjects()).toHaveLength(objects);
  });

  it('gives the dark palette at once in dark appearance', async () => {
    page.host.settings = { ...page.host.settings, appearance: 'dark' };
    const e = await page.boot();
    await choose(e, 'work-retro');
    const frames = e.shell.engine.canvas.getObjects().filter((o) => o.type === 'rect');
    expect(frames.map((o) => o.stroke)).toEqual(['sage', 'coral', 'ocean', 'amber'].map((token) => PALETTES.dark.colors[token as 'sage']));
  });

  it('builds the German kanban in German, and a later language change leaves it so', async () => {
    page.host.settings = { ...page.host.settings, language: 'de' };
    const e = await page.boot();
    await choose(e, 'work-kanban');
    const shown = texts(e.shell.engine.canvas.getObjects());
    expect(shown).toEqual(expect.arrayContaining(['Kanban-Board', 'Offen']));
    e.shell.applySettings({ ...e.shell.settings, language: 'en' });
    await loadTranslations('en');
    expect(texts(e.shell.engine.canvas.getObjects())).toEqual(shown);
    expect(e.shell.activeDrawing()!.name).toBe('Kanban-Board');
  });

  it('opens the shipped sample under the template title, fitted', async () => {
    const e = await page.boot();
    await choose(e, 'sample-wave');
    const { engine } = e.shell;
    expect(e.shell.activeDrawing()!.name).toBe('Waveform Study');
    expect(engine.view.zoom).not.toBe(1);
    // Made of the program's own kinds: each brush, a flowchart, a mind map, shapes, texts, a magnet.
    const objects = engine.canvas.getObjects();
    const brushes = objects.filter((o) => engine.objectKind(o) === 'stroke').map((o) => [driftpadFields(o).driftpadBrushKind, o.type]);
    expect(brushes).toEqual([['normal', 'path'], ['marker', 'image'], ['pencil', 'image'], ['watercolor', 'image'], ['fountain', 'path']]);
    const flow = objects.filter((o) => isConnector(o) && !o.driftpadConnection.mindBranch);
    expect(flow.map((c) => (c as Connector).driftpadConnection.title ?? '')).toEqual(['', '', 'Yes', 'No']);
    expect(flow.every((c) => (c as Connector).driftpadConnection.end.nodeId)).toBe(true);
    expect(objects.filter(isMindTopic)).toHaveLength(4);
    expect(objects.filter((o) => engine.objectKind(o) === 'magnet')).toHaveLength(1);
    expect(objects.filter((o) => ['rect', 'ellipse', 'polygon'].includes(o.type))).toHaveLength(4);
    expect(texts(objects)).toEqual(expect.arrayContaining(['Waveform Study', 'Idea', 'Clear?', 'Next ideas', 'Yes', 'No']));
  });
});

describe('template content in other languages', () => {
  const build = async (template: Template, code: string) => {
    setLanguage(code);
    await loadTranslations(code as 'en');
    return buildTemplate(template, buildContext(template.background, code)).objects;
  };

  it.each(withContent.map((template) => [template.id, template] as const))('%s changes its texts with the language', async (_id, template) => {
    const english = texts(await build(template, 'en'));
    const german = texts(await build(template, 'de'));
    setLanguage('en');
    expect(german).toHaveLength(english.length);
    // A few words are the same in both ("Start", "Client"), and formulas in every language; most are not.
    const words = english.filter((text) => !['y = f(x)', 'x', 'y'].includes(text));
    const changed = words.filter((text) => !german.includes(text));
    expect(changed.length).toBeGreaterThanOrEqual(words.length / 2);
  });

  it('mirrors the Arabic boards: titles and headings end at the right edge and run right to left', async () => {
    for (const id of ['work-kanban', 'work-meeting', 'present-blueprint']) {
      const template = templateById(id)!;
      const objects = await build(template, 'ar');
      const lines = objects.filter((o): o is IText => o instanceof IText && o.type !== 'textbox');
      for (const line of lines) {
        expect(line.direction).toBe('rtl');
        line.setCoords();
      }
      const right = (o: IText) => o.left + o.width;
      if (template.kind === 'board') {
        expect(right(lines[0])).toBeCloseTo(958, 3);
        BOARDS[id.slice(5) as 'kanban'].forEach((section, i) => {
          const [x, , w] = section.box;
          expect(right(lines[i + 1])).toBeCloseTo(x + w - 16, 3);
        });
      } else {
        expect(right(lines[0])).toBeCloseTo(912, 3);
      }
      const notes = objects.filter((o) => o.type === 'textbox') as IText[];
      expect(notes.every((note) => note.textAlign === 'right' && note.direction === 'rtl')).toBe(true);
    }
    setLanguage('en');
  });

  it('breaks Chinese and Japanese notes between any characters, and others between words', async () => {
    const meeting = templateById('work-meeting')!;
    const split = async (code: string) => (await build(meeting, code)).filter((o) => o.type === 'textbox')
      .map((o) => (o as unknown as { splitByGrapheme: boolean }).splitByGrapheme);
    expect(await split('zh')).toEqual([true, true, true]);
    expect(await split('ja')).toEqual([true, true, true]);
    expect(await split('fr')).toEqual([false, false, false]);
    setLanguage('en');
  });

  it('makes flowchart nodes styled by shape with titled connectors', async () => {
    const objects = await build(templateById('flow-system')!, 'en');
    const nodes = objects.filter(isNode);
    expect(nodes.map((n) => [n.driftpadNode, driftpadFields(n).driftpadColorToken])).toEqual([
      ['ellipse', 'teal'], ['rectangle', 'indigo'], ['diamond', 'ochre'], ['ellipse', 'teal'], ['rectangle', 'indigo'],
    ]);
    const titles = objects.filter(isConnector).map((c) => c.driftpadConnection.title ?? null);
    expect(titles).toEqual([null, null, 'Hit', 'Miss', null]);
  });
});
