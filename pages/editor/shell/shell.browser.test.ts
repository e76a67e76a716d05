import { afterEach, describe, expect, it, vi } from 'vitest';
import { MessageStrip, errorText } from './message-strip';
import { HostError } from '../../shared/host-call';
import { Panels } from './panels';

afterEach(() => {
  vi.useRealTimers();
  document.body.replaceChildren();
});

describe('message strip', () => {
  it('shows one line for 5,500 ms; a new message replaces it and restarts the time', () => {
    vi.useFakeTimers();
    const element = document.createElement('div');
    element.hidden = true;
    document.body.append(element);
    const strip = new MessageStrip(element);
    strip.show('first');
    vi.advanceTimersByTime(5000);
    strip.show('second');
    vi.advanceTimersByTime(5499);
    expect(strip.text).toBe('second');
    vi.advanceTimersByTime(1);
    expect(strip.text).toBeNull();
  });

  it('shows host errors as they stand and page errors as "Error: …"', () => {
    expect(errorText(new HostError('磁盘版本已更改，请另存副本'))).toBe('磁盘版本已更改，请另存副本');
    expect(errorText(new Error('Incomplete drawing'))).toBe('Error: Incomplete drawing');
  });
});

describe('panels', () => {
  function setup() {
    document.body.innerHTML = `
      <div class="root">
        <div class="paper" style="position:fixed;inset:0"></div>
        <button data-panel-button="inspector">i</button><button data-panel-button="view-popover">v</button>
        <section data-panel="inspector" hidden><button class="first">x</button></section>
        <section data-panel="view-popover" hidden><button>y</button></section>
        <aside data-panel="library" hidden><button>z</button></aside>
      </div>`;
    const abort = new AbortController();
    const opened: string[] = [];
    const panels = new Panels(document.querySelector<HTMLElement>('.root')!, () => opened.push('before'), abort.signal);
    return { panels, abort, opened };
  }
  const shown = () => [...document.querySelectorAll<HTMLElement>('[data-panel]')].filter((p) => !p.hidden).map((p) => p.dataset.panel);
  const press = (element: Element, init: PointerEventInit = {}) =>
    element.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, cancelable: true, button: 0, ...init }));

  it('keeps one panel open at a time, focuses its first control and closes on an outside press', () => {
    const { panels, abort } = setup();
    panels.toggle('inspector');
    expect(document.activeElement?.className).toBe('first');
    panels.toggle('view-popover');
    expect(shown()).toEqual(['view-popover']);
    expect(document.querySelector('[data-panel-button="view-popover"]')!.getAttribute('aria-pressed')).toBe('true');
    press(document.querySelector('[data-panel="view-popover"] button')!);
    expect(shown()).toEqual(['view-popover']);
    press(document.querySelector('.paper')!, { button: 2 });
    press(document.querySelector('.paper')!, { ctrlKey: true });
    expect(shown()).toEqual(['view-popover']);
    const swallowed = !press(document.querySelector('.paper')!);
    expect(shown()).toEqual([]);
    expect(swallowed).toBe(true);
    panels.toggle('inspector');
    panels.toggle('inspector');
    expect(shown()).toEqual([]);
    abort.abort();
  });

  it('builds a panel\'s contents once, when it first opens, and focuses what was built', () => {
    const { panels, abort } = setup();
    const panel = document.querySelector<HTMLElement>('[data-panel="view-popover"]')!;
    panel.replaceChildren();
    let builds = 0;
    panels.buildOnFirstShow('view-popover', () => {
      builds += 1;
      panel.append(Object.assign(document.createElement('button'), { className: 'built' }));
    });
    expect(builds).toBe(0);
    panels.show('view-popover');
    expect(document.activeElement?.className).toBe('built');
    panels.close();
    panels.toggle('view-popover');
    expect(builds).toBe(1);
    expect(panel.querySelectorAll('.built')).toHaveLength(1);
    abort.abort();
  });

  it('leaves the pinned sidebar open on outside presses, but not when another panel opens', () => {
    const { panels, abort } = setup();
    panels.pinnedSidebar = true;
    panels.show('library');
    press(document.querySelector('.paper')!);
    expect(shown()).toEqual(['library']);
    panels.show('inspector');
    expect(shown()).toEqual(['inspector']);
    abort.abort();
  });
});
