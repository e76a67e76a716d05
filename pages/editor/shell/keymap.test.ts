import { describe, expect, it } from 'vitest';
import { keyAction, type KeyContext, type KeyInput } from './keymap';

const base: KeyContext = {
  mac: false, blocked: false, onLauncher: false, tabCount: 2, editing: false, inInput: false,
  onControl: false, hasSelection: false, mindTopicSelected: false, titleEditable: false,
};

/** "Mod+Shift+S" style descriptions; Mod is Ctrl off macOS. */
function press(description: string, code?: string): KeyInput {
  const parts = description.split('+').filter((p, i, all) => p !== '' || (i > 0 && all[i - 1] === ''));
  const key = parts.pop() || '+';
  const has = (m: string) => parts.includes(m);
  return { key, code, ctrlKey: has('Mod') || has('Ctrl'), metaKey: has('Cmd'), shiftKey: has('Shift'), altKey: has('Alt') };
}

describe('keyAction', () => {
  it.each([
    ['Mod+,', {}, 'settings'],
    ['Mod+Shift+W', {}, 'launcher'],
    ['Mod+Shift+W', { onLauncher: true, tabCount: 3 }, 'close-tab'],
    ['Mod+Shift+W', { onLauncher: true, tabCount: 1 }, null],
    ['Ctrl+Tab', {}, 'next-tab'],
    ['Ctrl+Shift+Tab', {}, 'prev-tab'],
    ['Cmd+Alt+ArrowRight', { mac: true }, 'next-tab'],
    ['Mod+t', {}, 'new-tab'],
    ['Mod+w', {}, 'close-tab'],
    ['Mod+k', {}, 'search'],
    ['Mod+\\', {}, 'library'],
    ['Mod+n', { onLauncher: true }, 'launcher-new-canvas'],
    ['Mod+o', { onLauncher: true }, 'launcher-open-file'],
    ['/', { onLauncher: true }, 'launcher-filter'],
    ['v', { onLauncher: true }, null],
    ['Escape', { onLauncher: true }, 'launcher-escape'],
    ['Escape', {}, 'escape'],
    ['Alt+l', {}, 'toggle-laser'],
    ['Alt+k', {}, 'toggle-spotlight'],
    ['Alt+l', { editing: true }, null],
    ['Alt+l', { onLauncher: true }, null],
    ['Mod+s', {}, 'save'],
    ['Mod+Shift+H', {}, 'history'],
    ['Mod+Shift+H', { onLauncher: true }, null],
    ['Mod+Shift+S', {}, 'save-as'],
    ['Mod+s', { editing: true }, 'save'],
    ['Mod+o', {}, 'open'],
    ['Mod+n', {}, 'new'],
    ['Mod+.', {}, 'zen'],
    ['Mod+Shift+R', {}, 'rulers'],
    ['Mod+=', {}, 'zoom-in'],
    ['Mod++', {}, 'zoom-in'],
    ['Mod+-', {}, 'zoom-out'],
    ['Mod+0', {}, 'zoom-reset'],
    ['Mod+z', {}, 'undo'],
    ['Mod+Shift+Z', {}, 'redo'],
    ['Mod+z', { editing: true }, null],
    ['Mod+c', {}, null],
    ['Mod+c', { hasSelection: true }, 'copy-internal'],
    ['Mod+Alt+]', { hasSelection: true }, 'front'],
    ['Mod+[', { hasSelection: true }, 'backward'],
    ['Delete', {}, 'delete'],
    ['Shift+ArrowLeft', {}, 'nudge:-10:0'],
    ['ArrowDown', {}, 'nudge:0:1'],
    ['Tab', { mindTopicSelected: true }, 'mind-child'],
    ['Enter', { mindTopicSelected: true, onControl: true }, null],
    ['F2', { titleEditable: true }, 'flow-edit-title'],
    ['Shift+R', {}, 'flow-tool:process'],
    ['a', {}, 'flow-tool:arrow'],
    ['s', {}, 'flowchart'],
    ['f', {}, 'fit'],
    ['Shift+!', {}, 'fit'],
    ['Shift+}', {}, 'width:5'],
    ['[', {}, 'width:-1'],
    ['3', {}, 'brush:3'],
    ['v', {}, 'tool:select'],
    ['h', {}, 'tool:pan'],
    ['Alt+v', {}, null],
    ['v', { editing: true }, null],
    ['Mod+s', { blocked: true }, null],
  ] as [string, Partial<KeyContext>, string | null][])('%s %o → %s', (description, context, expected) => {
    const input = press(description, description === 'Shift+!' ? 'Digit1' : undefined);
    expect(keyAction(input, { ...base, ...context })).toBe(expected);
  });

  it('ignores keys during an input method composition and uses Cmd as Mod on macOS', () => {
    expect(keyAction({ ...press('Mod+s'), isComposing: true }, base)).toBeNull();
    expect(keyAction(press('Cmd+s'), { ...base, mac: true })).toBe('save');
    expect(keyAction(press('Mod+s'), { ...base, mac: true })).toBeNull();
  });

  it('reads letters from the physical key so a Shift or another layout does not hide them', () => {
    expect(keyAction({ ...press('Mod+Shift+S'), key: 'S', code: 'KeyS' }, base)).toBe('save-as');
  });
});
