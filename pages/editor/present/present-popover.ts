import { applyIcons } from '../../shared/icons';
import { t, translatePage } from '../../shared/i18n';
import { LASER_COLORS, type LaserColorId } from '../../shared/present/pointer-drawing';
import { COMMENT_PANEL } from './comment-panel';

const POPOVER = /* html */ `
<section class="panel popover show-dialog chrome" id="show-dialog" data-panel="show-dialog" role="dialog" aria-labelledby="show-dialog-title" hidden>
  <div class="panel-header"><span id="show-dialog-title" data-i18n="present.title"></span>
    <button class="chrome-button" data-action="dismiss" data-icon="x" data-i18n-title="ui.close"></button></div>
  <div id="setup" class="show-view">
    <div class="panel-heading" data-i18n="present.output"></div>
    <div id="target" class="show-targets" role="radiogroup" aria-labelledby="show-dialog-title"></div>
    <p id="target-help" class="show-help"></p>
    <button class="show-primary" data-action="start" data-icon="play"><span data-i18n="present.start"></span></button>
  </div>
  <div id="live" class="show-view" hidden>
    <div class="show-status"><i class="live-dot"></i><span id="live-status"></span></div>
    <canvas id="qr" width="168" height="168" hidden></canvas>
    <div class="show-invite-row">
      <input id="invite" class="show-invite" readonly hidden data-i18n-title="present.invite">
      <button id="copy-invite" class="chrome-button" data-action="copy-invite" data-icon="copy" data-i18n-title="tool.copy" hidden></button>
    </div>
    <div id="public-controls" hidden></div>
    <div id="presenter-tools" class="presenter-tools" hidden>
      <button class="panel-row" id="toggle-laser" data-action="toggle-laser" data-icon="crosshair" aria-pressed="false">
        <span data-i18n="present.laser"></span><kbd>⌥L</kbd></button>
      <button class="panel-row" id="toggle-spotlight" data-action="toggle-spotlight" data-icon="flashlight" aria-pressed="false">
        <span data-i18n="present.spotlight"></span><kbd>⌥K</kbd></button>
    </div>
    ${COMMENT_PANEL}
    <div class="show-actions">
      <button id="pause" data-action="pause" data-icon="pause"><span></span></button>
      <button id="stop" class="show-stop" data-action="stop" data-icon="x"><span data-i18n="present.stop"></span></button>
    </div>
  </div>
  <div id="archive" class="show-view" hidden>
    <p id="archive-summary"></p>
    <label class="panel-row"><input type="checkbox" id="archive-include-comments" checked>
      <span data-i18n="present.includeComments"></span></label>
    <button class="panel-row" id="export-replay-html" data-action="export-replay-html" data-icon="download">
      <span data-i18n="export.replay"></span></button>
    <button class="panel-row" id="export-replay-md" data-action="export-replay-md" data-icon="download">
      <span data-i18n="export.markdown"></span></button>
    <div class="show-actions"><button id="archive-close" data-action="archive-close"><span data-i18n="ui.close"></span></button></div>
  </div>
</section>`;

const QUICK_TOOLS = /* html */ `
<div class="presenter-quick chrome">
  <div id="laser-color-popover" class="laser-colors" role="radiogroup" hidden></div>
  <button class="chrome-button" id="quick-laser" data-action="toggle-laser" data-icon="crosshair" aria-pressed="false"
    data-i18n-title="present.laser" data-i18n-shortcut="⌥L"><i id="laser-color-dot"></i></button>
  <button class="chrome-button" id="quick-spotlight" data-action="toggle-spotlight" data-icon="flashlight" aria-pressed="false"
    data-i18n-title="present.spotlight" data-i18n-shortcut="⌥K"></button>
</div>`;

export type PopoverView = 'setup' | 'live' | 'archive';

export interface OutputChoice { value: string; label: string }

/** The present button, the presentation popover and the presenter's quick tools, as elements. */
export class PresentPopover {
  readonly button: HTMLButtonElement;
  readonly root: HTMLElement;
  readonly quick: HTMLElement;
  private copiedTimer: ReturnType<typeof setTimeout> | undefined;
  private readonly q: <T extends HTMLElement = HTMLElement>(id: string) => T;

  constructor(editor: HTMLElement, topbarTrail: HTMLElement, cornerLeft: HTMLElement) {
    this.button = document.createElement('button');
    this.button.id = 'present';
    this.button.className = 'present-button';
    this.button.dataset.action = 'show';
    this.button.dataset.panelButton = 'show-dialog';
    this.button.setAttribute('aria-haspopup', 'dialog');
    this.button.innerHTML = '<span data-icon="presentation"></span><span class="present-label"></span>';
    topbarTrail.append(this.button);
    editor.insertAdjacentHTML('beforeend', POPOVER);
    this.root = editor.querySelector<HTMLElement>('#show-dialog')!;
    cornerLeft.insertAdjacentHTML('beforeend', QUICK_TOOLS);
    this.quick = cornerLeft.querySelector<HTMLElement>('.presenter-quick')!;
    for (const element of [this.button, this.root, this.quick]) applyIcons(element, 16);
    this.q = (id) => editor.ownerDocument.getElementById(id) as never;
    const invite = this.q<HTMLInputElement>('invite');
    invite.addEventListener('click', () => invite.select());
    this.buildSwatches();
  }

  element<T extends HTMLElement = HTMLElement>(id: string): T { return this.q<T>(id); }

  show(view: PopoverView): void {
    for (const name of ['setup', 'live', 'archive'] as const) this.q(name).hidden = name !== view;
  }

  get view(): PopoverView {
    return (['setup', 'live', 'archive'] as const).find((name) => !this.q(name).hidden) ?? 'setup';
  }

  /** Rebuilds the output list; keeps the chosen value when it is still offered. */
  setOutputs(choices: OutputChoice[]): void {
    const list = this.q('target');
    const chosen = this.chosenOutput ?? 'local';
    list.replaceChildren(...choices.map((choice) => {
      const label = document.createElement('label');
      label.className = 'panel-row show-target';
      const input = document.createElement('input');
      input.type = 'radio';
      input.name = 'show-target';
      input.value = choice.value;
      input.addEventListener('change', () => this.renderHelp());
      const text = document.createElement('span');
      text.textContent = choice.label;
      label.append(input, text);
      return label;
    }));
    const inputs = [...list.querySelectorAll<HTMLInputElement>('input')];
    (inputs.find((i) => i.value === chosen) ?? inputs[0]).checked = true;
    this.renderHelp();
  }

  get chosenOutput(): string | null {
    return this.q('target').querySelector<HTMLInputElement>('input:checked')?.value ?? null;
  }

  renderHelp(): void {
    const chosen = this.chosenOutput;
    this.q('target-help').textContent = chosen === 'lan' ? t('present.lanUnlimited')
      : chosen === 'public' ? t('present.publicHelp', { max: 80 }) : t('present.localHelp');
  }

  /** The copy button shows a tick for a moment after the link went to the clipboard. */
  flashCopied(): void {
    const button = this.q('copy-invite');
    button.dataset.icon = 'check';
    applyIcons(button.parentElement!, 16);
    clearTimeout(this.copiedTimer);
    this.copiedTimer = setTimeout(() => {
      button.dataset.icon = 'copy';
      applyIcons(button.parentElement!, 16);
    }, 1500);
  }

  setLive(state: 'idle' | 'live' | 'paused', text: string): void {
    this.button.dataset.state = state;
    this.button.querySelector('.present-label')!.textContent = text;
  }

  setPauseButton(paused: boolean): void {
    const button = this.q('pause');
    button.querySelector('span')!.textContent = t(paused ? 'present.resume' : 'present.pause');
    button.dataset.icon = paused ? 'play' : 'pause';
    applyIcons(button.parentElement!, 16);
  }

  setToolState(mode: string): void {
    for (const [id, name] of [['toggle-laser', 'laser'], ['quick-laser', 'laser'], ['toggle-spotlight', 'spotlight'], ['quick-spotlight', 'spotlight']]) {
      this.q(id).setAttribute('aria-pressed', String(mode === name));
    }
    this.q('laser-color-popover').hidden = mode !== 'laser';
  }

  setLaserColor(color: LaserColorId): void {
    const dot = this.q('laser-color-dot');
    const entry = LASER_COLORS.find((c) => c.id === color)!;
    dot.style.background = entry.hex ?? 'conic-gradient(#f43f5e, #f59e0b, #10b981, #0ea5e9, #8b5cf6, #f43f5e)';
    for (const swatch of this.q('laser-color-popover').querySelectorAll<HTMLElement>('button')) {
      swatch.setAttribute('aria-checked', String(swatch.dataset.color === color));
    }
  }

  translate(): void {
    translatePage(this.root);
    translatePage(this.quick);
    for (const swatch of this.q('laser-color-popover').querySelectorAll<HTMLElement>('button')) {
      swatch.title = t(LASER_COLORS.find((c) => c.id === swatch.dataset.color)!.label);
    }
    this.renderHelp();
  }

  private buildSwatches(): void {
    const row = this.q('laser-color-popover');
    for (const color of LASER_COLORS) {
      const swatch = document.createElement('button');
      swatch.className = 'laser-swatch';
      swatch.setAttribute('role', 'radio');
      swatch.dataset.color = color.id;
      swatch.style.background = color.hex ?? 'conic-gradient(#f43f5e, #f59e0b, #10b981, #0ea5e9, #8b5cf6, #f43f5e)';
      row.append(swatch);
    }
  }
}
