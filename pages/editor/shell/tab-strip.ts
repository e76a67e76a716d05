import { iconSvg } from '../../shared/icons';
import { t } from '../../shared/i18n';
import { convertShortcutGlyphs } from '../../shared/i18n';
import { platform } from '../../shared/i18n';
import { displayName, isDirty, type TabMenuState, type TabSet } from '../tabs/tab-set';

export interface TabStripEvents {
  activate(id: string): void;
  close(id: string): void;
  menu(id: string, x: number, y: number): void;
}

/** Draws the tab strip from the tab set; the strip holds no state of its own. */
export function renderTabStrip(strip: HTMLElement, tabs: TabSet, events: TabStripEvents): void {
  const closeTitle = `${t('tabs.close')} (${convertShortcutGlyphs('⌘W', platform())})`;
  strip.replaceChildren(...tabs.tabs.map((tab) => {
    const element = document.createElement('div');
    element.className = 'tab';
    element.setAttribute('role', 'tab');
    element.dataset.tabId = tab.id;
    element.dataset.kind = tab.kind;
    const active = tab.id === tabs.activeId;
    element.setAttribute('aria-selected', String(active));
    element.tabIndex = active ? 0 : -1;
    element.title = tab.kind === 'launcher' ? t('tabs.launcher') : (tab.path ?? tab.name);

    if (tab.kind === 'launcher') element.insertAdjacentHTML('beforeend', iconSvg('house', 14));
    const label = document.createElement('span');
    label.className = 'tab-label';
    label.textContent = tab.kind === 'launcher' ? t('tabs.launcher') : displayName(tab.name);
    element.append(label);

    if (isDirty(tab)) {
      const dot = document.createElement('span');
      dot.className = 'tab-dirty';
      dot.title = t('status.dirty');
      element.append(dot);
    }
    const closable = tabs.closable(tab);
    if (closable) {
      const close = document.createElement('button');
      close.className = 'tab-close';
      close.title = closeTitle;
      close.setAttribute('aria-label', closeTitle);
      close.innerHTML = iconSvg('x', 12);
      close.addEventListener('click', (event) => {
        event.stopPropagation();
        events.close(tab.id);
      });
      element.append(close);
    }
    element.addEventListener('mousedown', (event) => {
      if (event.button === 1) event.preventDefault();
    });
    element.addEventListener('click', () => events.activate(tab.id));
    element.addEventListener('auxclick', (event) => {
      if (event.button === 1 && closable) events.close(tab.id);
    });
    element.addEventListener('contextmenu', (event) => {
      event.preventDefault();
      events.menu(tab.id, event.clientX, event.clientY);
    });
    return element;
  }));
  // At the next frame, with the layout the frame makes anyway: asking now
  // would lay the whole page out once more for every re-render.
  requestAnimationFrame(() => {
    strip.querySelector<HTMLElement>('.tab[aria-selected="true"]')?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
  });
}

export type TabMenuItem = 'close' | 'close-others' | 'close-right' | 'reveal';

const MENU_ITEMS: { item: TabMenuItem; key: 'tabs.close' | 'tabs.closeOthers' | 'tabs.closeRight' | 'tabs.reveal'; state: keyof TabMenuState }[] = [
  { item: 'close', key: 'tabs.close', state: 'close' },
  { item: 'close-others', key: 'tabs.closeOthers', state: 'closeOthers' },
  { item: 'close-right', key: 'tabs.closeRight', state: 'closeRight' },
  { item: 'reveal', key: 'tabs.reveal', state: 'reveal' },
];

/** Keeps a floating box `margin` px inside the window. */
export function placeInside(element: HTMLElement, x: number, y: number, margin: number): void {
  // Layout size, not the box drawn mid-animation (menus and panels scale in).
  const { offsetWidth: width, offsetHeight: height } = element;
  const left = Math.max(margin, Math.min(x, window.innerWidth - width - margin));
  const top = Math.max(margin, Math.min(y, window.innerHeight - height - margin));
  element.style.left = `${left}px`;
  element.style.top = `${top}px`;
}

export function openTabMenu(menu: HTMLElement, state: TabMenuState, x: number, y: number, choose: (item: TabMenuItem) => void): void {
  menu.replaceChildren(...MENU_ITEMS.filter(({ item }) => item !== 'reveal' || state.reveal).map(({ item, key, state: flag }) => {
    const button = document.createElement('button');
    button.setAttribute('role', 'menuitem');
    button.dataset.item = item;
    button.textContent = t(key);
    button.disabled = !state[flag];
    button.addEventListener('click', () => choose(item));
    return button;
  }));
  menu.hidden = false;
  placeInside(menu, x, y, 10);
  menu.querySelector<HTMLButtonElement>('button:not(:disabled)')?.focus();
}
