import { t } from '../shared/i18n';
import type { BootedEditor } from './boot';
import { BRUSH_KINDS } from './brushes';
import { mountInspector, styleSummary } from './inspector';
import { mountMagnetPopover } from './shell/magnet-popover';
import { mountDiagramControls } from './shell/diagram-controls';
import { installPresentation } from './present/install-present';
import { TOOLS, imageFileOf, installTools, onStyleChange, pasteImage } from './tools';
import { chooseBrush } from './tools/keys';
import { nudge } from './tools/nudge';
import { clampWidth, setWidth } from './tools/style-actions';

const EDITABLE = 'input, select, textarea, [contenteditable=""], [contenteditable="true"]';

/**
 * Connects the drawing tools and the inspector to the shell: the dock's tool
 * list, the key map's tool families, the inspector panel, image drops and
 * pastes.
 */
export function connectTools(editor: BootedEditor): void {
  const { shell, documents } = editor;
  const { engine, dispatcher } = shell;
  const signal = shell.lifetime.signal;
  const uninstall = installTools(engine);
  signal.addEventListener('abort', uninstall);
  shell.setDockTools([...TOOLS]);
  shell.styleSummary = () => {
    const summary = styleSummary(engine);
    return { color: summary.fill?.color ?? summary.color, title: summary.fill?.label ?? summary.text };
  };
  shell.panels.buildOnFirstShow('inspector', () => {
    const inspector = mountInspector(shell.layout.inspectorBody, engine);
    signal.addEventListener('abort', () => inspector.dispose());
  });
  const offStyle = onStyleChange(engine, () => shell.renderDock());
  signal.addEventListener('abort', offStyle);
  mountMagnetPopover(shell);
  mountDiagramControls(shell);
  editor.present = installPresentation(shell);
  documents.placeImage = async (file, point) => { await pasteImage(engine, file, point); };

  const onCanvas = (work: () => unknown) => () => (shell.onLauncher ? undefined : work());
  dispatcher.registerFamily('brush', (n) => onCanvas(() => {
    const kind = BRUSH_KINDS[Number(n) - 1];
    if (!kind) return;
    chooseBrush(engine, kind);
    shell.renderDock();
    shell.message(t(`brush.${kind}`));
  })());
  dispatcher.registerFamily('width', (delta) => onCanvas(() => setWidth(engine, clampWidth(engine.style.width + Number(delta))))());
  shell.nudge = (dx, dy) => !shell.onLauncher && nudge(engine, dx, dy);

  window.addEventListener('driftpad:error', (event) => {
    const detail = (event as CustomEvent<{ message?: string }>).detail;
    shell.message(`Error: ${detail?.message ?? ''}`);
  }, { signal });
  // Image files on the clipboard are the tools' paste; anything else pastes the internal clipboard.
  window.addEventListener('paste', (event) => {
    if (imageFileOf(event.clipboardData)) return;
    if (document.activeElement?.matches(EDITABLE) || !shell.booted || shell.guard.busy) return;
    event.preventDefault();
    void dispatcher.run('paste');
  }, { signal });
}
