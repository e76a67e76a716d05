import './present.css';
import { invoke, invokeAsText, listen } from '../../shared/host';
import { asHostAnswer } from '../../shared/host-call';
import { onLanguageChange, onTranslationsLoaded } from '../../shared/i18n';
import type { LaserColorId } from '../../shared/present/pointer-drawing';
import { pageOutlet } from '../export/png-actions';
import type { EditorShell } from '../shell/editor-shell';
import { CommentPanel } from './comment-panel';
import { PresentPopover } from './present-popover';
import { PresentationController } from './presentation-controller';
import { PresenterOverlay } from './presenter-overlay';
import { RELAY_ORIGIN } from '../../shared/public-show/relay-origin';
import { PublicShowClient } from './public/public-show-client';
import { publicSnapshotSource } from './public/public-snapshot';

/**
 * Presenting in the editor: the present button and popover, the controller,
 * the presenter overlay and its quick tools, their actions, and the shell's
 * hook that ends a show when another drawing comes in or the page quits.
 */
export function installPresentation(shell: EditorShell): PresentationController {
  const { engine, dispatcher, layout, panels } = shell;
  const signal = shell.lifetime.signal;
  const popover = new PresentPopover(
    layout.editor, layout.editor.querySelector<HTMLElement>('.topbar-trail')!, layout.editor.querySelector<HTMLElement>('.corner-left')!,
  );
  let controller: PresentationController | null = null;
  const comments = new CommentPanel(popover.element('comment-panel'), document.body, (text) => void controller?.reply(text));
  const overlay = new PresenterOverlay(layout.paper, () => controller?.markChanged(), (canvas) => {
    engine.presenterOverlay = canvas;
  });
  controller = new PresentationController({
    host: {
      // A scene message is a deep object sent many times a second: as text it crosses to the host in a fraction of the time.
      call: (command, args) => asHostAnswer((command === 'publish_audience_update' ? invokeAsText : invoke)(command as never, args as never)),
      listen: (event, handler) => listen(event, handler),
    },
    engine, overlay, popover, comments,
    openPopover: (open) => (open ? panels.show('show-dialog') : panels.open === 'show-dialog' && panels.close()),
    popoverOpen: () => panels.open === 'show-dialog',
    report: (error) => shell.report(error),
    createPublicShow: (events) => new PublicShowClient({ baseAddress: shell.settings.relayAddress || RELAY_ORIGIN, snapshot: publicSnapshotSource(engine), ...events }),
    download: (name, blob) => pageOutlet.download(blob, name),
  });
  const present = controller;
  // End-to-end tests and benchmarks drive presenting through this handle.
  Object.assign(window, { __quillmarkPresentation: present });
  shell.stopPresentation = async () => {
    await present.stop();
  };

  const onCanvas = (work: () => unknown) => () => (shell.onLauncher ? undefined : work());
  dispatcher.register(
    { name: 'show', keys: '⇧⌘P', perform: onCanvas(() => { shell.closeMenus(); return present.togglePopover(); }) },
    { name: 'dismiss', perform: () => { if (panels.open === 'show-dialog') panels.close(true); } },
    { name: 'start', perform: () => present.startFromPopover() },
    { name: 'stop', perform: () => present.stop() },
    { name: 'pause', perform: () => present.togglePause() },
    { name: 'archive-close', perform: () => present.closeArchive() },
    { name: 'copy-invite', perform: () => present.copyInvitation() },
    { name: 'export-replay-html', perform: () => present.exportReplay() },
    { name: 'export-replay-md', perform: () => present.exportMinutes() },
    { name: 'toggle-laser', keys: '⌥L', perform: onCanvas(() => overlay.toggle('laser')) },
    { name: 'toggle-spotlight', keys: '⌥K', perform: onCanvas(() => overlay.toggle('spotlight')) },
  );
  // Escape puts the pointer away before dropping a selection, and ends a running show
  // when nothing else is left to close.
  const escape = dispatcher.get('escape');
  dispatcher.register({
    name: 'escape',
    perform() {
      const calm = !panels.open && !layout.editor.querySelector('[role="menu"]:not([hidden])');
      if (calm && overlay.mode !== 'off') return overlay.setMode('off');
      if (calm && present.status.active && engine.selectedObjects().length === 0 && engine.tool !== 'mindmap') return present.stop();
      return escape?.perform();
    },
  });

  overlay.onModeChange((mode) => popover.setToolState(mode));
  overlay.onColorChange((color) => popover.setLaserColor(color));
  popover.element('laser-color-popover').addEventListener('click', (event) => {
    const swatch = (event.target as Element).closest<HTMLElement>('[data-color]');
    if (!swatch) return;
    overlay.setLaserColor(swatch.dataset.color as LaserColorId);
    popover.element('quick-laser').focus();
    popover.element('laser-color-popover').hidden = true;
  }, { signal });
  // Picking a drawing tool puts the pointer away.
  layout.editor.querySelector('.dock')!.addEventListener('click', (event) => {
    if ((event.target as Element).closest('button')) overlay.setMode('off');
  }, { capture: true, signal });

  const retranslate = () => present.retranslate();
  const offs = [onTranslationsLoaded(retranslate), onLanguageChange(retranslate)];
  retranslate();
  signal.addEventListener('abort', () => {
    for (const off of offs) off();
    present.dispose();
    overlay.dispose();
  });
  return present;
}
