import { describe, expect, it } from 'vitest';
import { userEvent } from 'vitest/browser';
import { editorOnFakeHost } from '../../test-support/editor-on-fake-host';
import { connectTools } from '../install-tools';
import { isConnector, isMindTopic, isNode, nodeTitle } from '../diagrams';
import type { NodeGroup } from '../diagrams/model';
import '../editor.css';

// The editor page with its tools: the keys, the dock's flowchart and mind-map
// buttons, the title editor and the context menu's node entries.

const page = editorOnFakeHost({ install: connectTools });
const area = () => document.querySelector<HTMLTextAreaElement>('.title-editor');

function clickCanvas(x: number, y: number): void {
  const canvas = document.querySelector<HTMLCanvasElement>('canvas.upper-canvas')!;
  const r = canvas.getBoundingClientRect();
  for (const type of ['pointerdown', 'pointerup']) {
    canvas.dispatchEvent(new PointerEvent(type, {
      pointerId: 3, pointerType: 'mouse', isPrimary: true, button: 0, buttons: type === 'pointerup' ? 0 : 1,
      clientX: r.left + x, clientY: r.top + y, bubbles: true, cancelable: true,
    }));
  }
}

describe('diagram controls', () => {
  it('Shift+D and a click make a decision and open its title editor; typing previews, Ctrl+Enter commits one undo step', async () => {
    const { shell } = await page.boot();
    const engine = shell.engine;
    await userEvent.keyboard('{Shift>}D{/Shift}');
    expect(engine.tool).toBe('flow-diamond');
    clickCanvas(300, 250);
    const node = engine.canvas.getObjects().find(isNode) as NodeGroup;
    expect(node.driftpadNode).toBe('diamond');
    expect(area()).not.toBeNull();
    expect(document.querySelector('.title-editor-hint')!.textContent).toBe('Ctrl+Enter Done · Esc Cancel');
    const depth = engine.undoDepth;
    await userEvent.keyboard('Approve?');
    expect(nodeTitle(node)).toBe('Approve?');
    await userEvent.keyboard('{Control>}{Enter}{/Control}');
    expect(area()).toBeNull();
    expect(nodeTitle(node)).toBe('Approve?');
    expect(engine.undoDepth).toBe(depth + 1);
    // Escape restores the previous title and leaves no undo step.
    await userEvent.keyboard('{Enter}');
    expect(area()).not.toBeNull();
    await userEvent.keyboard('Nope');
    await userEvent.keyboard('{Escape}');
    expect(nodeTitle(node)).toBe('Approve?');
    expect(engine.undoDepth).toBe(depth + 1);
  });

  it('builds a mind map with the dock button, Tab and Enter; Tab in the editor commits and opens a new child', async () => {
    const { shell } = await page.boot();
    const engine = shell.engine;
    await userEvent.click(document.querySelector<HTMLElement>('.dock [data-action="mindmap"]')!);
    expect(engine.tool).toBe('mindmap');
    expect(shell.messages.text).toBe('Click the canvas to place the central topic');
    // A real click: its press moves focus, which must not close the editor the click opens.
    await userEvent.click(document.querySelector<HTMLCanvasElement>('canvas.upper-canvas')!, { position: { x: 200, y: 300 } });
    expect(area()!.value).toBe('Central topic');
    expect(document.activeElement).toBe(area());
    expect(shell.messages.text).toBeNull();
    await userEvent.keyboard('Plan{Tab}');
    const topics = () => engine.canvas.getObjects().filter(isMindTopic) as NodeGroup[];
    expect(topics().map(nodeTitle)).toEqual(['Plan', 'Branch topic']);
    expect(area()).not.toBeNull();
    await userEvent.keyboard('Goals{Enter}');
    expect(area()).toBeNull();
    await userEvent.keyboard('{Enter}');
    expect(area()!.value).toBe('Branch topic');
    await userEvent.keyboard('Risks{Tab}Cost{Enter}');
    expect(topics().map(nodeTitle).sort()).toEqual(['Cost', 'Goals', 'Plan', 'Risks']);
    expect(engine.canvas.getObjects().filter(isConnector)).toHaveLength(3);
    await engine.undo();
    expect(topics().map(nodeTitle).sort()).toEqual(['Branch topic', 'Goals', 'Plan', 'Risks']);
  });

  it('offers the yes and no branches on a fresh decision, and the next step once both exist', async () => {
    const { shell } = await page.boot();
    const engine = shell.engine;
    await userEvent.keyboard('{Shift>}D{/Shift}');
    clickCanvas(200, 200);
    await userEvent.keyboard('{Escape}');
    const actions = () => {
      const canvas = document.querySelector<HTMLCanvasElement>('canvas.upper-canvas')!;
      const r = canvas.getBoundingClientRect();
      // At the decision wherever the view has moved to.
      const c = engine.selectedObjects()[0].getCenterPoint();
      const { zoom, x, y } = engine.view;
      canvas.parentElement!.parentElement!.dispatchEvent(new MouseEvent('contextmenu', { clientX: r.left + c.x * zoom + x, clientY: r.top + c.y * zoom + y, bubbles: true, cancelable: true }));
      const items = [...document.querySelectorAll<HTMLElement>('.context-menu [data-menu-action]')].map((b) => b.dataset.menuAction);
      shell.contextMenu.close();
      return items;
    };
    expect(actions().slice(0, 3)).toEqual(['flow-branch-yes', 'flow-branch-no', 'flow-edit-title']);
    const decision = engine.selectedObjects()[0];
    await shell.dispatcher.run('flow-branch-yes');
    engine.select([decision]);
    await shell.dispatcher.run('flow-branch-no');
    engine.select([decision]);
    expect(actions().slice(0, 2)).toEqual(['flow-next-step', 'flow-edit-title']);
    const titles = engine.canvas.getObjects().filter(isConnector).map((c) => c.driftpadConnection.title);
    expect(titles).toEqual(['Yes', 'No']);
  });
});
