import { StaticCanvas } from 'fabric';
import { applyScreenPaper } from '../../editor/engine/paper-screen';
import { applyRenderDefaults } from '../../editor/engine/render-defaults';
import { LiveStrokeMirror } from './live-stroke-mirror';
import { SceneFrames } from './scene-frames';
import { drawPointerState } from './pointer-drawing';
import { SceneLayer } from './scene-layer';
import { SceneReceiver, type SceneReceiverTarget } from './scene-receiver';
import type { LiveStroke, PointerState, SceneUpdate, SceneView } from './scene-types';

const MARKUP = /* html */ `
<main id="audience-stage" role="img" aria-label="演示画布" hidden>
  <div id="audience-paper" class="canvas-wrap"></div>
  <canvas id="audience-scene"></canvas>
  <canvas id="audience-ink"></canvas>
  <canvas id="audience-overlay"></canvas>
</main>`;

export interface StageOptions {
  /** Ask the presenter for a baseline. */
  resync(): void;
  /** A scene change is on screen (the viewer hides its connecting message). */
  applied?(): void;
}

/**
 * What an audience sees of the presenter's canvas, fitted into the window:
 * paper, objects, the stroke being drawn and the laser or spotlight. Shared by
 * the audience window and the LAN viewer page; messages go to `receiver`.
 */
export class AudienceStage implements SceneReceiverTarget {
  readonly receiver: SceneReceiver;
  readonly stage: HTMLElement;
  readonly paper: HTMLElement;
  readonly scene: StaticCanvas;
  readonly ink: StaticCanvas;
  readonly overlay: HTMLCanvasElement;
  private readonly layer: SceneLayer;
  private readonly mirror = new LiveStrokeMirror();
  private view: SceneView | null = null;
  private stroke: LiveStroke | null = null;
  private pointer: PointerState | null = null;
  private readonly frames: SceneFrames;
  private overlayFrame = 0;
  private sized = false;
  /** A scene change was applied that no render has drawn yet. */
  private undrawn = false;
  private whenDrawn: (() => void)[] = [];

  constructor(root: HTMLElement, private readonly options: StageOptions) {
    applyRenderDefaults();
    root.insertAdjacentHTML('beforeend', MARKUP);
    this.stage = root.querySelector<HTMLElement>('#audience-stage')!;
    this.paper = root.querySelector<HTMLElement>('#audience-paper')!;
    this.overlay = root.querySelector<HTMLCanvasElement>('#audience-overlay')!;
    const options_ = { renderOnAddRemove: false, enableRetinaScaling: true, width: 1, height: 1 };
    this.scene = new StaticCanvas(root.querySelector<HTMLCanvasElement>('#audience-scene')!, options_);
    this.ink = new StaticCanvas(root.querySelector<HTMLCanvasElement>('#audience-ink')!, options_);
    for (const canvas of [this.scene, this.ink]) canvas.getElement().classList.add('audience-layer');
    this.layer = new SceneLayer(this.scene);
    this.frames = new SceneFrames(this.scene, () => this.drawn());
    this.scene.on('after:render', () => {
      if (this.stroke?.kind === 'eraser') this.mirror.draw(this.scene, this.stroke);
    });
    this.ink.on('after:render', () => {
      if (this.stroke && this.stroke.kind !== 'eraser') this.mirror.draw(this.ink, this.stroke);
    });
    this.receiver = new SceneReceiver(this);
    window.addEventListener('resize', () => this.layout());
  }

  /** The page's entry for each message. */
  receive(message: unknown): void {
    this.receiver.receive(message);
  }

  showView(view: SceneView): void {
    this.view = view;
    this.layout();
  }

  showPointer(state: PointerState | null): void {
    this.pointer = state;
    this.requestOverlay();
  }

  showStroke(stroke: LiveStroke | null, replaced: boolean): void {
    const eraser = this.stroke?.kind === 'eraser' || stroke?.kind === 'eraser';
    if (replaced || !stroke) this.mirror.reset();
    this.stroke = stroke;
    this.ink.requestRenderAll();
    if (eraser) this.scene.requestRenderAll();
  }

  /** Applies a scene change; the next animation frame draws it with any applied after it. */
  async applyScene(m: SceneUpdate, current: () => boolean): Promise<void> {
    const change = await this.layer.apply(m, current);
    if (!change || !current()) return;
    this.undrawn = true;
    if (change.moved) this.frames.changed(change.moved);
    else this.frames.rebuilt();
  }

  /** Resolves once everything received so far is applied and the scene drawn. */
  async settled(): Promise<void> {
    await this.receiver.settled();
    const pending = (this.scene as unknown as { nextRenderHandle: number }).nextRenderHandle;
    if (this.undrawn || pending) await new Promise<void>((resolve) => this.whenDrawn.push(resolve));
  }

  private drawn(): void {
    if (this.undrawn) {
      this.undrawn = false;
      this.stage.hidden = false;
      this.options.applied?.();
    }
    for (const resolve of this.whenDrawn.splice(0)) resolve();
  }

  requestResync(): void {
    this.options.resync();
  }

  /** Fits the view into the window: letterboxed, centred, paper and layers scaled alike. */
  layout(): void {
    const view = this.view;
    if (!view) return;
    const s = Math.min(window.innerWidth / view.width, window.innerHeight / view.height);
    const w = Math.max(1, Math.round(s * view.width));
    const h = Math.max(1, Math.round(s * view.height));
    const r = this.scene.getRetinaScaling();
    if (!this.sized || w !== this.scene.width || h !== this.scene.height || this.scene.lowerCanvasEl.width !== Math.floor(w * r)) {
      this.sized = true;
      this.stage.style.width = `${w}px`;
      this.stage.style.height = `${h}px`;
      this.overlay.style.width = `${w}px`;
      this.overlay.style.height = `${h}px`;
      this.scene.setDimensions({ width: w, height: h });
      this.ink.setDimensions({ width: w, height: h });
      this.overlay.width = Math.floor(w * r);
      this.overlay.height = Math.floor(h * r);
      this.mirror.reset();
    }
    const root = document.documentElement;
    if (root.dataset.appearance !== view.appearance) root.dataset.appearance = view.appearance;
    const g = view.zoom * 24;
    const paper = this.paper.style;
    paper.width = `${view.width}px`;
    paper.height = `${view.height}px`;
    paper.transform = `scale(${s})`;
    applyScreenPaper(this.paper, view.background, view.appearance === 'dark' ? 'dark' : 'light', view);
    this.paper.dataset.bg = view.background;
    paper.setProperty('--step', `${g}px`);
    paper.setProperty('--pattern-x', `${view.x}px`);
    paper.setProperty('--pattern-y', `${view.y}px`);
    paper.setProperty('--ox', `${view.x - g / 2}px`);
    paper.setProperty('--oy', `${view.y - g / 2}px`);
    const transform: [number, number, number, number, number, number] = [view.zoom * s, 0, 0, view.zoom * s, view.x * s, view.y * s];
    this.scene.setViewportTransform(transform);
    this.ink.setViewportTransform(transform);
    this.scene.requestRenderAll();
    if (this.stroke) this.ink.requestRenderAll();
    if (this.pointer) this.requestOverlay();
  }

  private requestOverlay(): void {
    if (this.overlayFrame) return;
    this.overlayFrame = requestAnimationFrame(() => {
      this.overlayFrame = 0;
      const view = this.view;
      if (!view) return;
      const ctx = this.overlay.getContext('2d');
      if (!ctx) return;
      ctx.setTransform(this.overlay.width / view.width, 0, 0, this.overlay.height / view.height, 0, 0);
      drawPointerState(ctx, view.width, view.height, this.pointer);
    });
  }
}
