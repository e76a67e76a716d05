import { t } from '../../shared/i18n';

/**
 * Asks for a name in a small modal dialog: Enter or the confirm button
 * answers the text, Escape, Cancel or a press outside answers null.
 */
export function askName(layer: HTMLElement, title: string, initial: string): Promise<string | null> {
  const backdrop = document.createElement('div');
  backdrop.className = 'dialog-backdrop';
  const dialog = document.createElement('form');
  dialog.className = 'dialog name-dialog';
  dialog.setAttribute('role', 'dialog');
  dialog.setAttribute('aria-modal', 'true');
  const heading = document.createElement('h2');
  heading.id = 'name-dialog-title';
  heading.textContent = title;
  dialog.setAttribute('aria-labelledby', heading.id);
  const input = document.createElement('input');
  input.className = 'name-input';
  input.type = 'text';
  input.value = initial;
  input.spellcheck = false;
  input.setAttribute('aria-labelledby', heading.id);
  const buttons = document.createElement('div');
  buttons.className = 'dialog-buttons';
  const cancel = document.createElement('button');
  cancel.type = 'button';
  cancel.className = 'dialog-button cancel';
  cancel.textContent = t('sidebar.cancel');
  const confirm = document.createElement('button');
  confirm.type = 'submit';
  confirm.className = 'dialog-button save';
  confirm.textContent = title;
  buttons.append(cancel, confirm);
  dialog.append(heading, input, buttons);
  backdrop.append(dialog);
  const previousFocus = document.activeElement as HTMLElement | null;
  layer.append(backdrop);
  input.focus();
  input.select();

  return new Promise((resolve) => {
    const finish = (answer: string | null) => {
      backdrop.remove();
      document.removeEventListener('keydown', onKey, true);
      previousFocus?.focus?.();
      resolve(answer);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      finish(null);
    };
    document.addEventListener('keydown', onKey, true);
    dialog.addEventListener('submit', (event) => {
      event.preventDefault();
      finish(input.value);
    });
    cancel.addEventListener('click', () => finish(null));
    backdrop.addEventListener('pointerdown', (event) => {
      if (event.target === backdrop) finish(null);
    });
  });
}
