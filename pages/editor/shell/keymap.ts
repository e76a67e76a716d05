/**
 * The editor's keyboard map as a pure function from a key press and the
 * page's situation to the name of an action. The rules are tried in order and
 * the first match wins. Besides the named actions of the dispatcher it returns
 * a few parameterised names: "tool:<name>", "brush:<n>", "width:<delta>",
 * "nudge:<dx>:<dy>", "flow-tool:<kind>" and the start screen's "launcher-*"
 * keys.
 */

export interface KeyInput {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  isComposing?: boolean;
}

export interface KeyContext {
  /** Cmd is Mod (macOS) instead of Ctrl. */
  mac: boolean;
  /** Not booted, a guarded operation runs, or the command search or a document dialog is open. */
  blocked: boolean;
  onLauncher: boolean;
  tabCount: number;
  /** Text edited on the canvas, the title editor open, or focus in an input, select, text area or editable element. */
  editing: boolean;
  /** The focus is in a text field (for the start screen's "/" and Enter). */
  inInput: boolean;
  /** The focus is on a button, link, menu or dialog. */
  onControl: boolean;
  hasSelection: boolean;
  mindTopicSelected: boolean;
  /** The selection is a node, connector or connector label. */
  titleEditable: boolean;
}

// A belongs to the flowchart arrow (rule 13).
const TOOL_LETTERS: Record<string, string> = {
  v: 'select', h: 'pan', p: 'pen', e: 'eraser', r: 'rectangle', o: 'ellipse', t: 'text',
};
const FLOW_SHIFT_LETTERS: Record<string, string> = { r: 'process', d: 'decision', o: 'terminator', e: 'terminal' };

function letter(input: KeyInput): string {
  if (input.code?.startsWith('Key')) return input.code.slice(3).toLowerCase();
  return input.key.length === 1 ? input.key.toLowerCase() : input.key;
}

function digit(input: KeyInput): number | null {
  const match = /^(?:Digit|Numpad)(\d)$/.exec(input.code ?? '');
  if (match) return Number(match[1]);
  return /^\d$/.test(input.key) ? Number(input.key) : null;
}

function bracket(input: KeyInput): '[' | ']' | null {
  if (input.code === 'BracketLeft' || input.key === '[' || input.key === '{') return '[';
  if (input.code === 'BracketRight' || input.key === ']' || input.key === '}') return ']';
  return null;
}

export function keyAction(input: KeyInput, context: KeyContext): string | null {
  if (context.blocked || input.isComposing) return null;
  const mod = context.mac ? input.metaKey : input.ctrlKey;
  const { shiftKey: shift, altKey: alt } = input;
  const key = letter(input);

  // 1. Settings and the start screen.
  if (mod && input.key === ',') return 'settings';
  if (mod && shift && key === 'w') {
    if (!context.onLauncher) return 'launcher';
    return context.tabCount > 1 ? 'close-tab' : null;
  }
  // 2. Tab cycling.
  if (input.ctrlKey && input.key === 'Tab') return shift ? 'prev-tab' : 'next-tab';
  if (context.mac && input.metaKey && alt && input.key === 'ArrowRight') return 'next-tab';
  if (context.mac && input.metaKey && alt && input.key === 'ArrowLeft') return 'prev-tab';
  // 3. Tabs, search, sidebar.
  if (mod && !shift) {
    if (key === 't') return 'new-tab';
    if (key === 'w') return 'close-tab';
    if (key === 'p' || key === 'k') return 'search';
    if (input.key === '\\' || input.code === 'Backslash') return 'library';
  }
  // 4. The start tab has its own few keys.
  if (context.onLauncher) {
    if (input.key === 'Escape') return 'launcher-escape';
    if (mod && key === 'n') return 'launcher-new-canvas';
    if (mod && key === 'o') return 'launcher-open-file';
    if (!mod && !alt && input.key === '/' && !context.inInput) return 'launcher-filter';
    if (!mod && input.key === 'ArrowUp') return 'launcher-up';
    if (!mod && input.key === 'ArrowDown') return 'launcher-down';
    if (!mod && input.key === 'Enter') return 'launcher-enter';
    return null;
  }
  // 5. Escape closes the innermost thing.
  if (input.key === 'Escape') return 'escape';
  // 6. Commands that work even while typing.
  if (mod) {
    if (shift && key === 'p') return 'show';
    if (shift && key === 'r') return 'rulers';
    if (input.key === '.' || input.code === 'Period') return 'zen';
    if (key === 'i') return 'inspector';
    if (input.key === '0' || input.code === 'Digit0') return 'zoom-reset';
    if (input.key === '=' || input.key === '+' || input.code === 'Equal') return 'zoom-in';
    if (input.key === '-' || input.code === 'Minus') return 'zoom-out';
    if (key === 's') return shift ? 'save-as' : 'save';
    if (shift && key === 'h') return 'history';
    if (key === 'o') return 'open';
    if (key === 'n') return 'new';
  }
  // 7. Text belongs to the field being edited.
  if (context.editing) return null;
  // 8. Edits.
  if (mod) {
    if (key === 'z') return shift ? 'redo' : 'undo';
    if (key === 'a') return 'select-all';
    if (context.hasSelection) {
      if (key === 'c') return 'copy-internal';
      if (key === 'd') return 'duplicate';
      const b = bracket(input);
      if (b === ']') return alt ? 'front' : 'forward';
      if (b === '[') return alt ? 'back' : 'backward';
    }
  }
  if (!mod && (input.key === 'Delete' || input.key === 'Backspace')) return 'delete';
  // 9. Nudging.
  if (!mod) {
    const step = shift ? 10 : 1;
    const arrows: Record<string, [number, number]> = {
      ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step],
    };
    const move = arrows[input.key];
    if (move) return `nudge:${move[0]}:${move[1]}`;
  }
  // 10. The presenter's pointer (by key code, so any layout's Alt+L works).
  if (alt && !mod && !shift) {
    if (key === 'l' || input.key.toLowerCase() === 'l') return 'toggle-laser';
    if (key === 'k' || input.key.toLowerCase() === 'k') return 'toggle-spotlight';
  }
  // 11. The rest are plain keys.
  if (mod || alt || input.ctrlKey || input.metaKey) return null;
  // 12. Mind-map topics.
  if (!shift && !context.onControl && context.mindTopicSelected) {
    if (input.key === 'Tab') return 'mind-child';
    if (input.key === 'Enter') return 'mind-sibling';
  }
  // 13. Titles of nodes and connectors.
  if (!shift && (input.key === 'Enter' || input.key === 'F2') && context.titleEditable) return 'flow-edit-title';
  // 14. Flowchart tools.
  if (shift && FLOW_SHIFT_LETTERS[key]) return `flow-tool:${FLOW_SHIFT_LETTERS[key]}`;
  if (!shift && key === 'l') return 'flow-tool:line';
  if (!shift && key === 'a') return 'flow-tool:arrow';
  // 15. Panels and fit.
  if (!shift && key === 's') return 'flowchart';
  if (!shift && key === 'm') return 'magnets';
  if ((!shift && key === 'f') || (shift && digit(input) === 1)) return 'fit';
  // 16. Width.
  const b = bracket(input);
  if (b) return `width:${(b === ']' ? 1 : -1) * (shift ? 5 : 1)}`;
  // 17. Brushes.
  const n = digit(input);
  if (!shift && n !== null && n >= 1 && n <= 5) return `brush:${n}`;
  // 18. Tool letters.
  if (!shift && TOOL_LETTERS[key]) return `tool:${TOOL_LETTERS[key]}`;
  return null;
}
