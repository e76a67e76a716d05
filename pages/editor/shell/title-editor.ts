/**
 * The title editor: a text area laid over a node's or connector's title,
 * previewing every keystroke on the canvas and committing one undo step when
 * it finishes.
 */
import type { FabricObject } from 'fabric';
import { t } from '../../shared/i18n';
import type { CanvasEngine } from '../engine/canvas-engine';
import {
  addMindTopic, isMindTopic, isNode, previewShapeTitle, setShapeTitle, titleOwner, titleText,
} from '../diagrams';
import { labelPoint } from '../diagrams/labels';
import { nodeLabel, type Connector, type NodeGroup } from '../diagrams/model';

export const TITLE_LIMIT = 200;

interface Session {
  object: FabricObject;
  previous: string;
  area: HTMLTextAreaElement;
  hint: HTMLElement;
}

export class TitleEditor {
  private session: Session | null = null;
  private finishing = false;

  constructor(private readonly engine: CanvasEngine, private readonly host: HTMLElement, signal: AbortSignal) {
    const place = () => this.place();
    engine.canvas.on('after:render', place);
    signal.addEventListener('abort', () => { engine.canvas.off('after:render', place); this.cancel(); });
    window.addEventListener('resize', place, { signal });
    window.addEventListener('driftpad:view', place, { signal });
    document.addEventListener('pointerdown', (event) => {
      if (this.session && event.target !== this.session.area) this.finish();
    }, { capture: true, signal });
  }

  get open(): boolean { return this.session !== null; }
  get target(): FabricObject | null { return this.session?.object ?? null; }

  /** Opens on a node, connector or connector label (which stands for its connector). */
  openOn(object: FabricObject | undefined): boolean {
    this.finish();
    const owner = titleOwner(this.engine, object);
    if (!owner) return false;
    const engine = this.engine;
    engine.canvas.discardActiveObject();
    if (engine.tool !== 'select') {
      engine.setTool('select');
      engine.announceTool();
    }
    engine.select([owner]);
    const topic = isMindTopic(owner);
    const area = document.createElement('textarea');
    area.className = 'title-editor';
    area.maxLength = TITLE_LIMIT;
    area.rows = 1;
    area.spellcheck = false;
    area.value = titleText(owner).slice(0, TITLE_LIMIT);
    if (topic) area.setAttribute('aria-label', t('mind.topic'));
    const hint = document.createElement('div');
    hint.className = 'title-editor-hint';
    hint.textContent = topic ? t('mind.hint') : t('ui.shortcutHint');
    this.host.append(area, hint);
    this.session = { object: owner, previous: titleText(owner), area, hint };
    this.applyFont();
    area.addEventListener('input', () => {
      previewShapeTitle(engine, owner, area.value);
      this.place();
    });
    area.addEventListener('keydown', (event) => this.onKey(event));
    area.addEventListener('blur', () => this.finish());
    this.place();
    area.focus();
    area.select();
    return true;
  }

  private applyFont(): void {
    const s = this.session!;
    const style = s.area.style;
    if (isNode(s.object)) {
      const label = nodeLabel(s.object as NodeGroup);
      style.fontSize = `${label?.fontSize ?? 15}px`;
      style.fontFamily = label?.fontFamily ?? 'sans-serif';
      style.fontWeight = String(label?.fontWeight ?? '600');
      style.fontStyle = String(label?.fontStyle ?? 'normal');
      style.lineHeight = String(label?.lineHeight ?? 1.16);
      style.color = typeof label?.fill === 'string' ? label.fill : '#18181b';
    } else {
      const c = (s.object as Connector).driftpadConnection;
      Object.assign(style, { fontSize: '16px', fontFamily: 'Arial', fontWeight: '400', fontStyle: 'normal', lineHeight: '1.16' });
      style.color = c.titleColor || (typeof s.object.stroke === 'string' && s.object.stroke) || '#171717';
    }
  }

  /** Follows the object's label through every render, view change and resize. */
  place(): void {
    const s = this.session;
    if (!s) return;
    const engine = this.engine;
    const { zoom, x, y } = engine.view;
    const rect = engine.canvas.upperCanvasEl.getBoundingClientRect();
    let centre: { x: number; y: number };
    let width: number;
    let scale = zoom;
    if (isNode(s.object)) {
      const label = nodeLabel(s.object as NodeGroup);
      const c = (label ?? s.object).getCenterPoint();
      centre = c;
      width = (label?.width ?? 120) + 12;
      scale = zoom * (s.object.scaleX ?? 1);
    } else {
      centre = labelPoint(s.object as Connector);
      const label = engine.canvas.getObjects().find((o) => (o as { driftpadConnectionLabel?: string }).driftpadConnectionLabel === (s.object as Connector).driftpadId);
      width = Math.max(120, (label?.width ?? 0) + 12);
    }
    const area = s.area;
    area.style.width = `${width}px`;
    area.style.height = 'auto';
    const lineHeight = parseFloat(area.style.fontSize) * parseFloat(area.style.lineHeight || '1.16');
    area.style.height = `${Math.max(lineHeight + 8, area.scrollHeight)}px`;
    const height = area.offsetHeight || lineHeight + 8;
    const sx = rect.left + centre.x * zoom + x;
    const sy = rect.top + centre.y * zoom + y;
    area.style.left = `${sx - width / 2}px`;
    area.style.top = `${sy - height / 2}px`;
    area.style.transform = `scale(${scale})`;
    const hint = s.hint;
    const hintWidth = hint.offsetWidth;
    const hx = Math.max(8, Math.min(window.innerWidth - hintWidth - 8, sx - hintWidth / 2));
    const hy = Math.min(window.innerHeight - hint.offsetHeight - 8, sy + (height * scale) / 2 + 8);
    hint.style.left = `${hx}px`;
    hint.style.top = `${hy}px`;
  }

  private onKey(event: KeyboardEvent): void {
    const s = this.session;
    if (!s || event.isComposing) return;
    event.stopPropagation();
    const topic = isMindTopic(s.object);
    const mod = event.ctrlKey || event.metaKey;
    const plain = !mod && !event.altKey && !event.shiftKey;
    if (event.key === 'Escape') {
      event.preventDefault();
      this.cancel();
      return;
    }
    if (topic && event.key === 'Tab' && event.ctrlKey) {
      event.preventDefault();
      this.finish();
      return;
    }
    if (topic && plain && (event.key === 'Tab' || event.key === 'Enter')) {
      event.preventDefault();
      const object = s.object;
      this.finish();
      if (event.key === 'Tab' && this.engine.canvas.getObjects().includes(object)) {
        this.engine.select([object]);
        const child = addMindTopic(this.engine, 'child');
        if (child) this.openOn(child);
      }
      return;
    }
    if (event.key === 'Tab' || (event.key === 'Enter' && mod)) {
      event.preventDefault();
      this.finish();
    }
  }

  private close(): Session | null {
    const s = this.session;
    this.session = null;
    s?.area.remove();
    s?.hint.remove();
    return s;
  }

  /** Commits the typed title as one undo step. */
  finish(): void {
    if (!this.session || this.finishing) return;
    this.finishing = true;
    try {
      const s = this.close()!;
      const text = s.area.value;
      previewShapeTitle(this.engine, s.object, s.previous);
      if (this.engine.canvas.getObjects().includes(s.object)) setShapeTitle(this.engine, text, true, s.object);
    } finally {
      this.finishing = false;
    }
  }

  /** Restores the previous title; no undo step. */
  cancel(): void {
    const s = this.close();
    if (!s) return;
    previewShapeTitle(this.engine, s.object, s.previous);
    this.engine.canvas.requestRenderAll();
  }
}
