import './export.css';
import { t } from '../../shared/i18n';
import { dialogCloseButton, dialogFrame, holdModal } from '../../shared/dialog-frame';

export type DialogExportKind = 'transparent-png' | 'large-png' | 'svg';

/** What the primary button hands to `save_export`. */
export interface ExportRequest {
  kind: DialogExportKind;
  name: string;
  data: string;
}

export interface ExportContent {
  detail: string;
  /** PNG data URL of the preview. */
  preview: string;
  request: ExportRequest;
}

/** Saves through the host: true when written, false when the user cancelled the save dialog. */
export type SaveExport = (request: ExportRequest) => Promise<boolean>;

/**
 * The modal export dialog: title, detail line, preview, the primary button
 * and a status line. It opens while the export is still being prepared (the
 * button waits for the data). While a save runs nothing closes it; a
 * cancelled save dialog leaves it open; a failed save shows its text.
 */
export class ExportDialog {
  private backdrop: HTMLElement | null = null;
  private parts: { title: HTMLElement; detail: HTMLElement; image: HTMLImageElement; status: HTMLElement; save: HTMLButtonElement } | null = null;
  private request: ExportRequest | null = null;
  /** Identifies one opening; a preparation or save finishing after a close or reopen is ignored. */
  private ticket = 0;
  private saving = false;
  /** Gives the keyboard and the focus back; set while the dialog is up. */
  private releaseModal: (() => void) | null = null;

  constructor(private readonly layer: HTMLElement, private readonly saveExport: SaveExport) {}

  get isOpen(): boolean { return this.backdrop !== null; }
  get isSaving(): boolean { return this.saving; }

  /** Opens the dialog waiting for its content; returns the opening's ticket. */
  begin(title: string, detail: string): number {
    this.close(true);
    this.ticket += 1;
    this.build();
    const parts = this.parts!;
    parts.title.textContent = title;
    parts.detail.textContent = detail;
    parts.status.textContent = '';
    parts.save.disabled = true;
    this.backdrop!.dataset.state = 'preparing';
    this.backdrop!.setAttribute('aria-busy', 'true');
    return this.ticket;
  }

  /** Fills in a prepared export; false when that opening was closed meanwhile. */
  fill(ticket: number, content: ExportContent): boolean {
    if (ticket !== this.ticket || !this.parts) return false;
    const parts = this.parts;
    parts.detail.textContent = content.detail;
    parts.image.src = content.preview;
    parts.image.hidden = false;
    parts.status.textContent = '';
    this.request = content.request;
    this.backdrop!.dataset.state = 'ready';
    this.backdrop!.removeAttribute('aria-busy');
    parts.save.disabled = false;
    parts.save.focus();
    return true;
  }

  /** Shows why the preparation failed; the dialog stays until closed. */
  fail(ticket: number, text: string): void {
    if (ticket !== this.ticket || !this.parts) return;
    this.backdrop!.dataset.state = 'failed';
    this.backdrop!.removeAttribute('aria-busy');
    this.parts.status.textContent = text;
  }

  /** Closes unless a save runs (or `force`); forgets the request and the preview. */
  close(force = false): boolean {
    if (!this.backdrop || (this.saving && !force)) return false;
    this.backdrop.remove();
    this.backdrop = null;
    if (this.parts) this.parts.image.removeAttribute('src');
    this.parts = null;
    this.request = null;
    this.ticket += 1;
    this.saving = false;
    this.releaseModal?.();
    this.releaseModal = null;
    return true;
  }

  private async save(): Promise<void> {
    const request = this.request;
    const parts = this.parts;
    if (!request || !parts || this.saving) return;
    const ticket = this.ticket;
    this.saving = true;
    parts.save.disabled = true;
    parts.status.textContent = '';
    this.backdrop!.dataset.state = 'saving';
    let saved = false;
    let failure: string | null = null;
    try {
      saved = await this.saveExport(request);
    } catch (error) {
      failure = error instanceof Error ? error.message : String(error);
    }
    if (ticket !== this.ticket) return;
    this.saving = false;
    parts.save.disabled = false;
    this.backdrop!.dataset.state = 'ready';
    if (failure !== null) parts.status.textContent = failure;
    else if (saved) this.close();
  }

  private build(): void {
    const { backdrop, dialog, title } = dialogFrame('export-dialog', 'dialog', 'export-title');
    const close = dialogCloseButton('export-close', () => this.close());
    const detail = document.createElement('p');
    detail.className = 'export-detail';
    const figure = document.createElement('div');
    figure.className = 'export-preview';
    const image = document.createElement('img');
    image.alt = '';
    image.hidden = true;
    figure.append(image);
    const status = document.createElement('p');
    status.className = 'export-status';
    status.setAttribute('role', 'status');
    const buttons = document.createElement('div');
    buttons.className = 'dialog-buttons';
    const save = document.createElement('button');
    save.className = 'dialog-button save export-save';
    save.textContent = t('export.save');
    buttons.append(save);
    dialog.append(close, title, detail, figure, status, buttons);
    save.addEventListener('click', () => void this.save());
    // Outside the dialog's rectangle, not merely outside its children.
    backdrop.addEventListener('pointerdown', (event) => {
      const box = dialog.getBoundingClientRect();
      const inside = event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
      if (!inside) this.close();
    });
    this.releaseModal = holdModal(() => this.close());
    this.layer.append(backdrop);
    this.backdrop = backdrop;
    this.parts = { title, detail, image, status, save };
    close.focus();
  }
}
