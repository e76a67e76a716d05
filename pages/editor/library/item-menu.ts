import { placeInside } from '../shell/tab-strip';

export interface MenuItem {
  label: string;
  run(): unknown;
}

/**
 * The right-click menu of a drawing or folder (start screen and sidebar):
 * placed at the pointer and kept 10 px inside the window; Up and Down move
 * the focus with wrap-around, a choice closes it.
 */
export class ItemMenu {
  readonly element: HTMLElement;

  constructor(parent: HTMLElement, className: string, signal: AbortSignal) {
    this.element = document.createElement('div');
    this.element.className = `sheet item-menu ${className}`;
    this.element.setAttribute('role', 'menu');
    this.element.hidden = true;
    parent.append(this.element);
    this.element.addEventListener('keydown', (event) => this.onKey(event));
    parent.ownerDocument.addEventListener('pointerdown', (event) => {
      if (!this.element.hidden && !this.element.contains(event.target as Node)) this.close();
    }, { capture: true, signal });
  }

  get isOpen(): boolean { return !this.element.hidden; }

  open(items: MenuItem[], x: number, y: number): void {
    this.element.replaceChildren(...items.map((item) => {
      const button = document.createElement('button');
      button.setAttribute('role', 'menuitem');
      const label = document.createElement('span');
      label.textContent = item.label;
      button.append(label);
      button.addEventListener('click', () => {
        this.close();
        void item.run();
      });
      return button;
    }));
    this.element.hidden = false;
    placeInside(this.element, x, y, 10);
    this.element.querySelector('button')?.focus();
  }

  /** Returns whether it was open. */
  close(): boolean {
    const open = this.isOpen;
    this.element.hidden = true;
    return open;
  }

  private onKey(event: KeyboardEvent): void {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    event.stopPropagation();
    const buttons = [...this.element.querySelectorAll<HTMLButtonElement>('button')];
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    const step = event.key === 'ArrowDown' ? 1 : -1;
    buttons[(at + step + buttons.length) % buttons.length]?.focus();
  }
}
