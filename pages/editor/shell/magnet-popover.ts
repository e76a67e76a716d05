import { iconSvg } from '../../shared/icons';
import { t } from '../../shared/i18n';
import {
  MAGNET_PRESETS, bindMagnetPresetButton, magnetSvg, onStyleChange, setMagnetFollowZoom, toolState,
} from '../tools';
import type { EditorShell } from './editor-shell';

/**
 * The dock's magnet button and its popover of presets, and the view
 * popover's follow-zoom row. A preset click picks it with the magnet tool; a
 * drag from a preset places one where it is dropped. Both close the popover
 * (a drag at once, so the drop can land where the popover was).
 */
export function mountMagnetPopover(shell: EditorShell): void {
  const { engine, dispatcher, layout, panels } = shell;
  const signal = shell.lifetime.signal;
  const closePopover = () => { if (panels.open === 'magnet-popover') panels.close(); };

  const buttons = MAGNET_PRESETS.map((preset) => {
    const button = document.createElement('button');
    button.className = 'magnet-preset';
    button.dataset.preset = preset.id;
    // Translated again with the rest of the page when the language changes.
    button.dataset.i18nTitle = preset.labelKey;
    button.dataset.i18nAriaLabel = preset.labelKey;
    button.title = t(preset.labelKey);
    button.setAttribute('aria-label', button.title);
    button.innerHTML = magnetSvg(preset.id, 1, 'qm-magnet-button');
    const unbind = bindMagnetPresetButton(button, engine, preset.id, {
      onPicked: closePopover, onDragStart: closePopover, onDragEnd: closePopover,
    });
    signal.addEventListener('abort', unbind);
    return button;
  });
  layout.magnetPresets.replaceChildren(...buttons);

  layout.magnetButton.innerHTML = iconSvg('magnet', 18);
  layout.magnetButton.hidden = false;
  layout.magnetFollowZoom.hidden = false;

  const render = () => {
    const state = toolState(engine);
    for (const button of buttons) button.setAttribute('aria-pressed', String(button.dataset.preset === state.magnetPreset));
    layout.magnetFollowZoom.setAttribute('aria-pressed', String(state.magnetFollowZoom));
  };
  const off = onStyleChange(engine, render);
  signal.addEventListener('abort', off);
  render();

  dispatcher.register(
    { name: 'magnets', keys: 'M', perform: () => (shell.onLauncher ? undefined : shell.togglePanel('magnet-popover')) },
    { name: 'magnet-follow-zoom', perform: () => setMagnetFollowZoom(engine, !toolState(engine).magnetFollowZoom) },
  );
  shell.renderDock();
}
