import { t } from './i18n';
import { iconSvg } from './icons';

/** The frame of every modal editor dialog: a backdrop holding the dialog box, labelled by its title. */
export function dialogFrame(className: string, role: 'dialog' | 'alertdialog', titleId: string): {
  backdrop: HTMLDivElement; dialog: HTMLDivElement; title: HTMLHeadingElement;
} {
  const backdrop = document.createElement('div');
  backdrop.className = 'dialog-backdrop';
  const dialog = document.createElement('div');
  dialog.className = `dialog ${className}`;
  dialog.setAttribute('role', role);
  dialog.setAttribute('aria-modal', 'true');
  const title = document.createElement('h2');
  title.id = titleId;
  dialog.setAttribute('aria-labelledby', titleId);
  backdrop.append(dialog);
  return { backdrop, dialog, title };
}

/** The × in a dialog's corner. */
export function dialogCloseButton(className: string, onClose: () => void): HTMLButtonElement {
  const close = document.createElement('button');
  close.className = className;
  close.title = t('ui.close');
  close.setAttribute('aria-label', t('ui.close'));
  close.innerHTML = iconSvg('x', 16);
  close.addEventListener('click', onClose);
  return close;
}

/**
 * Holds the keyboard for a modal dialog: Escape closes it before anything under it sees
 * the key. The returned release gives the focus back to where it was.
 */
export function holdModal(onEscape: () => void): () => void {
  const previousFocus = document.activeElement as HTMLElement | null;
  const onKey = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    event.preventDefault();
    event.stopPropagation();
    onEscape();
  };
  document.addEventListener('keydown', onKey, true);
  return () => {
    document.removeEventListener('keydown', onKey, true);
    previousFocus?.focus?.();
  };
}
