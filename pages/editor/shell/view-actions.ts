import { t } from '../../shared/i18n';
import { hostCall } from '../../shared/host-call';
import type { EditorShell } from './editor-shell';
import type { PanelName } from './panels';

/** The shell's own actions: panels, view, edits of the engine, settings. */
export function registerViewActions(shell: EditorShell): void {
  const { engine, dispatcher } = shell;
  const onCanvas = (work: () => unknown) => () => (shell.onLauncher ? undefined : work());
  const panel = (name: string, target: PanelName, keys?: string) => ({
    name, keys, perform: onCanvas(() => shell.togglePanel(target)),
  });
  dispatcher.register(
    { name: 'library', keys: '⌘\\', perform: () => shell.togglePanel('library') },
    panel('inspector', 'inspector', '⌘I'),
    panel('view-menu', 'view-popover'),
    { name: 'inspector-close', perform: () => shell.panels.close(true) },
    { name: 'rulers', keys: '⇧⌘R', perform: () => shell.setRulers(!shell.rulers.visible) },
    { name: 'zen', keys: '⌘.', perform: () => shell.toggleZen() },
    { name: 'settings', keys: '⌘,', perform: () => hostCall('open_settings') },
    { name: 'appearance', perform: () => toggleAppearance(shell) },
    { name: 'fit', keys: 'F', perform: onCanvas(() => engine.fitContent()) },
    { name: 'zoom-reset', keys: '⌘0', perform: onCanvas(() => engine.resetZoom()) },
    { name: 'zoom-in', keys: '⌘=', perform: onCanvas(() => engine.zoomIn()) },
    { name: 'zoom-out', keys: '⌘-', perform: onCanvas(() => engine.zoomOut()) },
    { name: 'undo', keys: '⌘Z', perform: onCanvas(() => engine.undo()) },
    { name: 'redo', keys: '⇧⌘Z', perform: onCanvas(() => engine.redo()) },
    { name: 'select-all', keys: '⌘A', perform: onCanvas(() => engine.selectAll()) },
    { name: 'copy-internal', keys: '⌘C', perform: onCanvas(() => engine.copy()) },
    { name: 'copy', perform: onCanvas(() => { engine.copy(); shell.message(t('status.selectionCopied')); }) },
    { name: 'paste', keys: '⌘V', perform: onCanvas(async () => { await engine.paste(); selectTool(shell); }) },
    { name: 'duplicate', keys: '⌘D', perform: onCanvas(() => engine.duplicate()) },
    { name: 'delete', perform: onCanvas(() => engine.delete()) },
    { name: 'front', perform: onCanvas(() => engine.bringToFront()) },
    { name: 'forward', perform: onCanvas(() => engine.bringForward()) },
    { name: 'backward', perform: onCanvas(() => engine.sendBackward()) },
    { name: 'back', perform: onCanvas(() => engine.sendToBack()) },
    { name: 'escape', perform: () => escape(shell) },
    { name: 'launcher-escape', perform: () => { if (!shell.closeMenus()) shell.panels.close(); } },
  );
  dispatcher.registerFamily('tool', (name) => {
    if (shell.onLauncher || !shell.hasDockTool(name)) return;
    engine.setTool(name);
    shell.renderDock();
  });
  dispatcher.registerFamily('paper', (name) => {
    if (!shell.onLauncher) engine.setBackground(name);
  });
}

function selectTool(shell: EditorShell): void {
  shell.engine.setTool('select');
  shell.renderDock();
}

/** Escape closes the innermost open thing, else drops the selection. */
function escape(shell: EditorShell): void {
  if (shell.closeMenus()) return;
  if (shell.panels.open) {
    shell.panels.close(true);
    return;
  }
  const canvas = shell.engine.canvas;
  if (canvas.getActiveObject()) {
    canvas.discardActiveObject();
    canvas.requestRenderAll();
  }
}

/** The sidebar's toggle stores the opposite appearance through the host like the settings page. */
async function toggleAppearance(shell: EditorShell): Promise<void> {
  const next = { ...shell.settings, appearance: shell.settings.appearance === 'dark' ? 'light' as const : 'dark' as const };
  shell.applySettings(await hostCall('save_settings', { settings: next }));
}
