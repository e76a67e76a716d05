import { platform } from '../../shared/i18n';
import type { EditorShell } from './editor-shell';
import { keyAction, type KeyContext } from './keymap';
import { isMindTopic, titleOwner } from '../diagrams';

const EDITABLE = 'input, select, textarea, [contenteditable=""], [contenteditable="true"]';
/** Actions that may take the place of a drawing still loading. */
const SUPERSEDING = new Set(['open', 'launcher-open-file', 'next-tab', 'prev-tab']);
const CONTROL = 'button, a, [role="menu"], [role="menuitem"], [role="dialog"], [role="alertdialog"]';

function focused(): Element | null {
  const active = document.activeElement;
  return active && active !== document.body ? active : null;
}

export function keyContext(shell: EditorShell, extra: { searchOpen?: boolean } = {}): KeyContext {
  const focus = focused();
  const inInput = !!focus?.matches(EDITABLE);
  const selected = shell.engine.selectedObjects();
  const single = selected.length === 1 ? selected[0] : null;
  return {
    mac: platform() === 'mac',
    blocked: !shell.booted || shell.guard.busy || !!extra.searchOpen || shell.searchOpen() || shell.documentDialogOpen()
      || shell.layout.dialogLayer.childElementCount > 0,
    onLauncher: shell.onLauncher,
    tabCount: shell.tabs.tabs.length,
    editing: inInput || shell.engine.isEditingText(),
    inInput,
    onControl: !!focus?.closest(CONTROL),
    hasSelection: shell.engine.selectedObjects().length > 0,
    mindTopicSelected: single !== null && isMindTopic(single),
    titleEditable: single !== null && titleOwner(shell.engine, single) !== null,
  };
}

/** Routes key presses through the key map to the dispatcher; a key is consumed only when an action takes it. */
export function bindKeys(shell: EditorShell): void {
  const onKey = (event: KeyboardEvent) => {
    if (event.defaultPrevented) return;
    const action = keyAction(event, keyContext(shell));
    if (!action) return;
    // A nudge takes the key only when something moved.
    const nudge = /^nudge:(-?\d+):(-?\d+)$/.exec(action);
    if (nudge) {
      if (shell.nudge(Number(nudge[1]), Number(nudge[2]))) event.preventDefault();
      return;
    }
    if (!shell.dispatcher.has(action)) return;
    event.preventDefault();
    void shell.dispatcher.run(action);
  };
  // While a drawing loads the page takes no other input, but another open or
  // tab may take its place.
  const onKeyWhileLoading = (event: KeyboardEvent) => {
    if (event.defaultPrevented || !shell.guard.busy || !shell.engine.loading) return;
    const action = keyAction(event, { ...keyContext(shell), blocked: false });
    if (!action || !SUPERSEDING.has(action) || !shell.dispatcher.has(action)) return;
    event.preventDefault();
    void shell.dispatcher.run(action);
  };
  window.addEventListener('keydown', onKeyWhileLoading, { signal: shell.lifetime.signal });
  window.addEventListener('keydown', onKey, { signal: shell.lifetime.signal });
}
