// The interface's icons, bundled from lucide-static (never fetched). Markup
// names an icon with data-icon="name"; applyIcons() fills those elements.

import {
  AlignCenter, AlignLeft, AlignRight, ArrowRight, Bold, Bot, BringToFront, Brush, Check, ChevronDown,
  ChevronLeft, ChevronRight, Circle, Copy, Crosshair, Diamond, Download, Droplet, Ellipsis, Eraser,
  ExternalLink, Eye, File, FilePlus, FileText, Flashlight, Focus, Folder, FolderOpen, FolderPlus, Hand,
  Highlighter, History, House, Image, Info, Italic, Keyboard, Languages, Layers, LayoutGrid, Link, List,
  Lock, LockOpen, Magnet, Maximize, MessageSquare, Minus, Monitor, Moon, MousePointer2, Network, Palette,
  PanelLeft, Pause, Pen, Pencil, PenLine, Pin, PinOff, Play, Plug, Plus, Presentation, QrCode, Radio,
  RefreshCw, Ruler, Save, Search, Send, SendToBack, Settings, Shapes, Share2, SlidersHorizontal, Sparkles,
  Square, Star, Sun, Trash2, TriangleAlert, Type, Underline, Undo2, Redo2, Unlink, Upload, Wifi, Workflow,
  X, ZoomIn, ZoomOut,
} from 'lucide-static';

export const ICONS = {
  'align-center': AlignCenter, 'align-left': AlignLeft, 'align-right': AlignRight,
  'arrow-right': ArrowRight, bold: Bold, bot: Bot, 'bring-to-front': BringToFront, brush: Brush,
  check: Check, 'chevron-down': ChevronDown, 'chevron-left': ChevronLeft, 'chevron-right': ChevronRight,
  circle: Circle, copy: Copy, crosshair: Crosshair, diamond: Diamond, download: Download, droplet: Droplet,
  ellipsis: Ellipsis, eraser: Eraser, 'external-link': ExternalLink, eye: Eye, file: File,
  'file-plus': FilePlus, 'file-text': FileText, flashlight: Flashlight, focus: Focus, folder: Folder,
  'folder-open': FolderOpen, 'folder-plus': FolderPlus, hand: Hand, highlighter: Highlighter,
  history: History, house: House, image: Image, info: Info, italic: Italic, keyboard: Keyboard,
  languages: Languages, layers: Layers, 'layout-grid': LayoutGrid, link: Link, list: List, lock: Lock,
  'lock-open': LockOpen, magnet: Magnet, maximize: Maximize, 'message-square': MessageSquare, minus: Minus,
  monitor: Monitor, moon: Moon, 'mouse-pointer': MousePointer2, network: Network, palette: Palette,
  'panel-left': PanelLeft, pause: Pause, pen: Pen, pencil: Pencil, 'pen-line': PenLine, pin: Pin,
  'pin-off': PinOff, play: Play, plug: Plug, plus: Plus, presentation: Presentation, 'qr-code': QrCode,
  radio: Radio, redo: Redo2, refresh: RefreshCw, ruler: Ruler, save: Save, search: Search, send: Send,
  'send-to-back': SendToBack, settings: Settings, shapes: Shapes, share: Share2, sliders: SlidersHorizontal,
  sparkles: Sparkles, square: Square, star: Star, sun: Sun, trash: Trash2, warning: TriangleAlert, type: Type,
  underline: Underline, undo: Undo2, unlink: Unlink, upload: Upload, wifi: Wifi, workflow: Workflow, x: X,
  'zoom-in': ZoomIn, 'zoom-out': ZoomOut,
} as const satisfies Record<string, string>;

export type IconName = keyof typeof ICONS;

export function isIconName(name: string): name is IconName {
  return Object.prototype.hasOwnProperty.call(ICONS, name);
}

/** The icon's SVG markup at the given size, hidden from assistive technology. */
export function iconSvg(name: IconName, size = 16): string {
  return ICONS[name]
    .trim()
    .replace(/\swidth="24"/, ` width="${size}"`)
    .replace(/\sheight="24"/, ` height="${size}"`)
    .replace('<svg', '<svg aria-hidden="true" focusable="false"');
}

/**
 * Puts the named icon first inside every element carrying data-icon,
 * replacing an icon put there before; an unknown name leaves the element as
 * it is (and says so on the console, where a typo is found quickly).
 */
export function applyIcons(root: ParentNode = document, size = 14): void {
  for (const element of root.querySelectorAll<HTMLElement>('[data-icon]')) {
    const name = element.dataset.icon ?? '';
    if (!isIconName(name)) {
      console.warn(`unknown icon "${name}"`);
      continue;
    }
    element.querySelector(':scope > svg.lucide')?.remove();
    element.insertAdjacentHTML('afterbegin', iconSvg(name, size));
  }
}
