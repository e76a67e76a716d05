import { t } from '../../shared/i18n';
import { dialogFrame } from '../../shared/dialog-frame';

export type UnsavedChoice = 'cancel' | 'discard' | 'save';

export type UnsavedQuestion = { name: string } | { count: number };

/**
 * The modal question before unsaved changes are lost, for one drawing or for
 * several. Escape or a press outside means cancel; while it is open a second
 * question is answered with cancel at once.
 */
export class UnsavedDialog {
  private open = false;

  constructor(private readonly layer: HTMLElement, private readonly beforeOpen: () => void = () => {}) {}

  get isOpen(): boolean { return this.open; }

  ask(question: UnsavedQuestion): Promise<UnsavedChoice> {
    if (this.open) return Promise.resolve('cancel');
    this.open = true;
    this.beforeOpen();
    const single = 'name' in question;
    const { backdrop, dialog, title } = dialogFrame('unsaved-dialog', 'alertdialog', 'unsaved-title');
    title.textContent = single ? t('unsaved.singleTitle', { name: question.name }) : t('unsaved.multiTitle', { count: question.count });
    const description = document.createElement('p');
    description.id = 'unsaved-description';
    description.textContent = t(single ? 'unsaved.singleDesc' : 'unsaved.multiDesc');
    dialog.setAttribute('aria-describedby', description.id);
    const buttons = document.createElement('div');
    buttons.className = 'dialog-buttons';
    const button = (choice: UnsavedChoice, text: string) => {
      const element = document.createElement('button');
      element.className = `dialog-button ${choice}`;
      element.dataset.choice = choice;
      element.textContent = text;
      return element;
    };
    const cancel = button('cancel', t('unsaved.cancel'));
    const discard = button('discard', t(single ? 'unsaved.discard' : 'unsaved.discardAll'));
    const save = button('save', t(single ? 'unsaved.save' : 'unsaved.saveAll'));
    buttons.append(cancel, discard, save);
    dialog.append(title, description, buttons);
    const previousFocus = document.activeElement as HTMLElement | null;
    this.layer.append(backdrop);
    save.focus();

    return new Promise<UnsavedChoice>((resolve) => {
      const finish = (choice: UnsavedChoice) => {
        backdrop.remove();
        document.removeEventListener('keydown', onKey, true);
        this.open = false;
        previousFocus?.focus?.();
        resolve(choice);
      };
      const onKey = (event: KeyboardEvent) => {
        if (event.key === 'Escape') {
          event.preventDefault();
          event.stopPropagation();
          finish('cancel');
        } else if (event.key === 'Tab') {
          // Keep the focus inside the dialog.
          const order = [cancel, discard, save];
          const index = order.indexOf(document.activeElement as HTMLButtonElement);
          event.preventDefault();
          order[(index + (event.shiftKey ? -1 : 1) + order.length) % order.length].focus();
        }
      };
      document.addEventListener('keydown', onKey, true);
      backdrop.addEventListener('pointerdown', (event) => {
        if (event.target === backdrop) finish('cancel');
      });
      for (const element of [cancel, discard, save]) {
        element.addEventListener('click', () => finish(element.dataset.choice as UnsavedChoice));
      }
    });
  }
}
