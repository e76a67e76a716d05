import './history.css';
import { locale, t } from '../../shared/i18n';
import { dialogCloseButton, dialogFrame, holdModal } from '../../shared/dialog-frame';
import { versionLabel, MAX_LABEL_LENGTH, type VersionRecord } from './version-rules';

/** What the dialog asks of the editor; each rejects with the text to show in its status line. */
export interface HistoryDialogActions {
  list(): Promise<VersionRecord[]>;
  mark(label: string): Promise<void>;
  /** Opens the version in a new tab; `shownTime` is the date and time as the list shows it. */
  openCopy(version: VersionRecord, shownTime: string): Promise<void>;
  remove(version: VersionRecord): Promise<void>;
}

export function shownTime(time: number): string {
  return new Intl.DateTimeFormat(locale(), { dateStyle: 'medium', timeStyle: 'medium' }).format(time);
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * The modal version history of one drawing: the versions newest first with
 * their previews, a form that records a named version, "Open copy" and, for
 * named versions, a delete that asks first. While it is open the editor's
 * actions and keys rest; closing it abandons a list still loading.
 */
export class HistoryDialog {
  private backdrop: HTMLElement | null = null;
  private parts: { list: HTMLElement; status: HTMLElement; field: HTMLInputElement; mark: HTMLButtonElement } | null = null;
  private actions: HistoryDialogActions | null = null;
  /** One per opening and list load; a load finishing after a close or a newer load is dropped. */
  private ticket = 0;
  /** Gives the keyboard and the focus back; set while the dialog is up. */
  private releaseModal: (() => void) | null = null;

  constructor(private readonly layer: HTMLElement) {}

  get isOpen(): boolean { return this.backdrop !== null; }

  open(actions: HistoryDialogActions): void {
    this.close();
    this.actions = actions;
    this.build();
    void this.refresh();
  }

  close(): void {
    if (!this.backdrop) return;
    this.backdrop.remove();
    this.backdrop = null;
    this.parts = null;
    this.actions = null;
    this.ticket += 1;
    this.releaseModal?.();
    this.releaseModal = null;
  }

  private setStatus(text: string): void {
    if (this.parts) this.parts.status.textContent = text;
  }

  private async refresh(): Promise<void> {
    const actions = this.actions;
    const parts = this.parts;
    if (!actions || !parts) return;
    const ticket = ++this.ticket;
    parts.list.setAttribute('aria-busy', 'true');
    let versions: VersionRecord[];
    try {
      versions = await actions.list();
    } catch (error) {
      if (ticket === this.ticket) {
        parts.list.removeAttribute('aria-busy');
        this.setStatus(messageOf(error));
      }
      return;
    }
    if (ticket !== this.ticket) return;
    parts.list.removeAttribute('aria-busy');
    if (versions.length === 0) {
      const empty = document.createElement('li');
      empty.className = 'history-empty';
      empty.textContent = t('history.empty');
      parts.list.replaceChildren(empty);
      return;
    }
    parts.list.replaceChildren(...versions.map((version) => this.row(version)));
  }

  private row(version: VersionRecord): HTMLElement {
    const item = document.createElement('li');
    item.className = 'history-version';
    item.dataset.versionId = version.id;
    item.dataset.kind = version.label ? 'named' : 'automatic';
    const preview = document.createElement('div');
    preview.className = 'history-preview';
    if (version.preview.startsWith('data:image/')) {
      const image = document.createElement('img');
      image.alt = '';
      image.src = version.preview;
      preview.append(image);
    }
    const text = document.createElement('div');
    text.className = 'history-text';
    const name = document.createElement('strong');
    name.textContent = version.label || t('history.auto');
    const when = document.createElement('span');
    const time = shownTime(version.time);
    when.textContent = time;
    text.append(name, when);
    const buttons = document.createElement('div');
    buttons.className = 'history-buttons';
    const copy = this.button(t('history.copy'), 'history-copy', () => this.run(() => this.actions!.openCopy(version, time)));
    buttons.append(copy);
    if (version.label) {
      buttons.append(this.button(t('history.remove'), 'history-remove', () => this.confirmRemove(item, version)));
    }
    item.append(preview, text, buttons);
    return item;
  }

  /** The row itself asks; a browser prompt would stop the whole page. */
  private confirmRemove(item: HTMLElement, version: VersionRecord): void {
    const ask = document.createElement('div');
    ask.className = 'history-confirm';
    ask.setAttribute('role', 'alert');
    const question = document.createElement('span');
    question.textContent = t('history.confirm', { name: version.label });
    const cancel = this.button(t('unsaved.cancel'), 'history-confirm-cancel', () => ask.remove());
    const remove = this.button(t('history.remove'), 'history-confirm-remove', () => this.run(async () => {
      await this.actions!.remove(version);
      await this.refresh();
    }));
    ask.append(question, cancel, remove);
    item.querySelector('.history-confirm')?.remove();
    item.append(ask);
    remove.focus();
  }

  private button(label: string, className: string, onClick: () => void): HTMLButtonElement {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = `dialog-button ${className}`;
    button.textContent = label;
    button.addEventListener('click', onClick);
    return button;
  }

  /** Runs a dialog action with its failure shown in the status line. */
  private async run(work: () => Promise<void>): Promise<void> {
    const opening = this.backdrop;
    this.setStatus('');
    try {
      await work();
    } catch (error) {
      if (this.backdrop === opening) this.setStatus(messageOf(error));
    }
  }

  private async mark(): Promise<void> {
    const parts = this.parts;
    if (!parts || parts.field.disabled) return;
    const label = versionLabel(parts.field.value);
    if (label === null) {
      parts.field.focus();
      return;
    }
    parts.field.disabled = true;
    parts.mark.disabled = true;
    await this.run(async () => {
      await this.actions!.mark(label);
      parts.field.value = '';
      await this.refresh();
    });
    parts.field.disabled = false;
    parts.mark.disabled = false;
    if (this.parts === parts) parts.field.focus();
  }

  private build(): void {
    const { backdrop, dialog, title } = dialogFrame('history-dialog', 'dialog', 'history-title');
    title.textContent = t('history.title');
    const close = dialogCloseButton('history-close', () => this.close());
    const hint = document.createElement('p');
    hint.className = 'history-hint';
    hint.textContent = t('history.hint');
    const form = document.createElement('form');
    form.className = 'history-form';
    const field = document.createElement('input');
    field.type = 'text';
    field.maxLength = MAX_LABEL_LENGTH * 2;
    field.placeholder = t('history.name');
    field.setAttribute('aria-label', t('history.name'));
    const mark = document.createElement('button');
    mark.type = 'submit';
    mark.className = 'dialog-button save history-mark';
    mark.textContent = t('history.mark');
    const updateMark = () => { mark.disabled = field.disabled || versionLabel(field.value) === null; };
    field.addEventListener('input', updateMark);
    updateMark();
    form.append(field, mark);
    const list = document.createElement('ul');
    list.className = 'history-list';
    const status = document.createElement('p');
    status.className = 'history-status';
    status.setAttribute('role', 'status');
    dialog.append(close, title, hint, form, list, status);
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      void this.mark().then(updateMark);
    });
    backdrop.addEventListener('pointerdown', (event) => {
      if (event.target === backdrop) this.close();
    });
    this.releaseModal = holdModal(() => this.close());
    this.layer.append(backdrop);
    this.backdrop = backdrop;
    this.parts = { list, status, field, mark };
    field.focus();
  }
}
