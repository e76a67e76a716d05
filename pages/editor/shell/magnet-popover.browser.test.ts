import { describe, expect, it } from 'vitest';
import { userEvent } from 'vitest/browser';
import { editorOnFakeHost } from '../../test-support/editor-on-fake-host';
import { connectTools } from '../install-tools';
import '../editor.css';

// The whole editor page with its tools, driven through the dock's magnet
// button, the popover's preset buttons and the key map.

const page = editorOnFakeHost({ install: connectTools });
const boot = () => page.boot();

const q = (selector: string) => document.querySelector<HTMLElement>(selector)!;
const openPanels = () => [...document.querySelectorAll<HTMLElement>('[data-panel]')].filter((p) => !p.hidden).map((p) => p.dataset.panel);
const dockButton = () => q('.dock [data-action="magnets"]');
const preset = (id: string) => q(`.magnet-popover [data-preset="${id}"]`);

/** Pointer events where a mouse would send them: at the element under the point. */
function pointer(type: string, x: number, y: number, from?: Element): void {
  const target = from ?? document.elementFromPoint(x, y) ?? window;
  target.dispatchEvent(new PointerEvent(type, {
    pointerId: 7, pointerType: 'mouse', isPrimary: true, button: type === 'pointermove' ? -1 : 0,
    buttons: type === 'pointerup' ? 0 : 1, clientX: x, clientY: y, bubbles: true, cancelable: true, composed: true,
  }));
}

describe('magnet popover', () => {
  it('opens from the dock button and M, one panel at a time, and shows the ten presets drawn and titled', async () => {
    const e = await boot();
    expect(dockButton().hidden).toBe(false);
    expect(dockButton().title).toBe('Magnet (M)');
    await userEvent.click(dockButton());
    expect(openPanels()).toEqual(['magnet-popover']);
    expect(dockButton().getAttribute('aria-pressed')).toBe('true');
    const presets = [...document.querySelectorAll<HTMLElement>('.magnet-popover .magnet-preset')];
    expect(presets.map((b) => b.title)).toEqual(
      ['Circle', 'Square', 'Capsule', 'Triangle', 'Diamond', 'Star', 'Hexagon', 'Heart', 'Bookmark', 'Pointer']);
    expect(presets.every((b) => b.querySelector('svg path[fill^="url(#"]'))).toBe(true);
    expect(q('.magnet-popover .magnet-hint').textContent).toContain('Click the canvas to place a magnet');
    // Above its button, inside the window.
    const popover = q('.magnet-popover').getBoundingClientRect();
    const button = dockButton().getBoundingClientRect();
    expect(popover.bottom).toBeLessThanOrEqual(button.top);
    expect(popover.left).toBeGreaterThanOrEqual(14);
    expect(popover.right).toBeLessThanOrEqual(window.innerWidth - 14);

    // The key toggles it; opening another panel closes it, and the reverse.
    await userEvent.keyboard('m');
    expect(openPanels()).toEqual([]);
    await userEvent.keyboard('m');
    expect(openPanels()).toEqual(['magnet-popover']);
    await e.shell.dispatcher.run('view-menu');
    expect(openPanels()).toEqual(['view-popover']);
    await userEvent.keyboard('m');
    expect(openPanels()).toEqual(['magnet-popover']);
    expect(dockButton().getAttribute('aria-pressed')).toBe('true');
    expect(q('[data-panel-button="view-popover"]').getAttribute('aria-pressed')).toBe('false');
    // An outside press on the paper closes it.
    pointer('pointerdown', 300, 300);
    expect(openPanels()).toEqual([]);

    // Titles follow a language change.
    e.shell.applySettings({ ...e.shell.settings, language: 'de' });
    expect(preset('circle').title).toBe('Kreis');
    expect(dockButton().title).toBe('Magnet (M)');
    expect(q('.magnet-popover .panel-heading').textContent).toBe('Magnete');
  });

  it('a click on a preset picks it with the magnet tool, marks the dock button and closes; the canvas then places it', async () => {
    const e = await boot();
    await userEvent.click(dockButton());
    await userEvent.click(preset('hexagon'));
    expect(e.shell.engine.tool).toBe('magnet');
    expect(openPanels()).toEqual([]);
    expect(dockButton().dataset.active).toBe('true');
    expect(dockButton().getAttribute('aria-pressed')).toBe('false');
    expect(q('.dock-tools [aria-pressed="true"]')).toBeNull();
    expect(preset('hexagon').getAttribute('aria-pressed')).toBe('true');
    expect(preset('circle').getAttribute('aria-pressed')).toBe('false');

    const surface = e.shell.engine.canvas.upperCanvasEl;
    await userEvent.click(surface, { position: { x: 200, y: 150 } });
    const [magnet] = e.shell.engine.serializeCanvas().objects as Record<string, unknown>[];
    expect(magnet).toMatchObject({ driftpadKind: 'magnet', driftpadMagnet: 'hexagon' });
    expect(e.shell.engine.tool).toBe('magnet');

    // Leaving the tool unmarks the button.
    await userEvent.keyboard('v');
    expect(dockButton().dataset.active).toBe('false');
  });

  it('a drag from a preset closes the popover at once and drops the magnet at the release point, selected', async () => {
    const e = await boot();
    const { engine } = e.shell;
    engine.setView({ zoom: 2, x: 10, y: -20 });
    await userEvent.click(dockButton());
    const source = preset('star');
    const from = source.getBoundingClientRect();
    const [sx, sy] = [from.left + from.width / 2, from.top + from.height / 2];
    pointer('pointerdown', sx, sy, source);
    pointer('pointermove', sx + 3, sy - 3);
    expect(openPanels()).toEqual(['magnet-popover']);
    pointer('pointermove', sx, sy - 40);
    expect(openPanels()).toEqual([]);
    expect(q('.magnet-drag-preview')).not.toBeNull();
    // Dropped where the popover stood: it is gone, so the paper takes the drop.
    const canvas = engine.canvas.upperCanvasEl.getBoundingClientRect();
    const [dx, dy] = [Math.round(sx), Math.round(from.top - 10)];
    expect(document.elementFromPoint(dx, dy)).toBe(engine.canvas.upperCanvasEl);
    pointer('pointermove', dx, dy);
    pointer('pointerup', dx, dy);
    expect(document.querySelector('.magnet-drag-preview')).toBeNull();
    const records = engine.serializeCanvas().objects as Record<string, number | string>[];
    expect(records).toHaveLength(1);
    expect(records[0].driftpadMagnet).toBe('star');
    expect(records[0].left).toBeCloseTo((dx - canvas.left - 10) / 2, 6);
    expect(records[0].top).toBeCloseTo((dy - canvas.top + 20) / 2, 6);
    expect(engine.tool).toBe('select');
    expect(engine.selectedObjects()).toHaveLength(1);
    expect(openPanels()).toEqual([]);
    expect(dockButton().dataset.active).toBe('false');
    expect(q('.dock-tools [data-tool="select"]').getAttribute('aria-pressed')).toBe('true');

    // Escape during a drag cancels it and leaves the selection alone.
    await userEvent.click(dockButton());
    pointer('pointerdown', sx, sy, preset('heart'));
    pointer('pointermove', sx, sy - 60);
    await userEvent.keyboard('{Escape}');
    pointer('pointerup', sx, sy - 60);
    expect(engine.serializeCanvas().objects).toHaveLength(1);
    expect(engine.selectedObjects()).toHaveLength(1);
  });

  it('the view popover row toggles follow zoom, shows its state and remembers it', async () => {
    localStorage.setItem('studio-magnet-follow-zoom', 'false');
    const e = await boot();
    const row = q('.view-popover [data-action="magnet-follow-zoom"]');
    expect(row.hidden).toBe(false);
    expect(row.getAttribute('aria-pressed')).toBe('false');
    const { engine } = e.shell;
    engine.setView({ zoom: 2, x: 0, y: 0 });
    await userEvent.click(dockButton());
    await userEvent.click(preset('circle'));
    await userEvent.click(engine.canvas.upperCanvasEl, { position: { x: 100, y: 100 } });
    const magnet = () => engine.canvas.getObjects()[0];
    expect(magnet().scaleX).toBeCloseTo(0.5, 9);

    await e.shell.dispatcher.run('view-menu');
    await userEvent.click(row);
    expect(row.getAttribute('aria-pressed')).toBe('true');
    expect(localStorage.getItem('studio-magnet-follow-zoom')).toBe('true');
    expect(magnet().scaleX).toBeCloseTo(1, 9);
    await e.shell.dispatcher.run('magnet-follow-zoom');
    expect(row.getAttribute('aria-pressed')).toBe('false');
    expect(magnet().scaleX).toBeCloseTo(0.5, 9);
  });

  it('is out of reach on the start tab', async () => {
    page.host.settings = { ...page.host.settings, launchMode: 'launcher' };
    await boot();
    expect(q('.start-screen').hidden).toBe(false);
    await page.editor!.shell.dispatcher.run('magnets');
    await userEvent.keyboard('m');
    expect(openPanels()).toEqual([]);
    expect(getComputedStyle(q('.bottombar')).display).toBe('none');
  });
});
