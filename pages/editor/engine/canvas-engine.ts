/**
 * CanvasEngine: the editor's one drawing engine, bound to a canvas element
 * and the paper element behind it. It knows nothing of tabs, the host or the
 * page around the canvas.
 *
 * For tools and brushes:
 * - `engine.canvas` is the object library's canvas; scene units are CSS
 *   pixels at zoom 1.
 * - `engine.style` is the current drawing style (colour, width, fill, …).
 * - Register a tool with `registerTool(tool)` (see tools.ts) and choose it
 *   with `setTool(name)`; the engine forwards pointer down/move/up in scene
 *   coordinates and calls enter/exit/cancel.
 * - Every edit: `snapshot()` before changing anything, `commit()` after.
 * - `hooks` let the diagram code re-anchor connectors and rebuild labels at
 *   every commit and load, and expand selections for copy and delete.
 *
 * Announcements are window events: `driftpad:view` {zoom, x, y, gridSize},
 * `driftpad:background` {background}, `driftpad:palette`, `driftpad:tool`
 * {tool}. A completed edit or view change calls the `onChange` listeners
 * (the page schedules its save there).
 */
import { ActiveSelection, Canvas, Canvas2dFilterBackend, FabricObject, setFilterBackend, util, type TMat2D } from 'fabric';
import { readDrawingDocument, type CanvasExtras, type Viewport } from '../document/reader';
import { buildDocument, serializeCanvasRecord, type CanvasRecord, type DrawingDocument } from '../document/writer';
import { normalizeIdentities } from '../document/identity';
import { registerDocumentFormat, driftpadFields } from '../document/properties';
import { rederiveSmartColors } from '../document/smart-colors';
import { isColorToken, tokenColor, type ColorContext } from '../document/colors';
import type { Appearance } from '../document/papers';
import { objectKind, type ObjectKind } from '../document/kind';
import { paintPaper } from './paper-painter';
import { applyRenderDefaults } from './render-defaults';
import { applyScreenPaper } from './paper-screen';
import {
  GRID_STEP, IDENTITY_VIEW, ZOOM_STEP, fitMargin, fitView, zoomViewAt, type Bounds, type View,
} from './view-math';
import { ViewInput, type ViewInputTarget } from './view-input';
import { PREVIEW_MIN_OBJECTS, SETTLE_DELAY_MS, ViewPreview } from './view-preview';
import { AppendRender } from './append-render';
import { DragLayers } from './drag-layers';
import { skipTargetSearchWhileTransforming } from './transform-target';
import { UndoHistory } from './history';
import { CanvasStateReader, planRestore, sameCanvasState, stateRecordText, type CanvasState, type CapturedState } from './canvas-state';
import { SceneChanges } from './scene-changes';
import { Clipboard, reidentifyRecords } from './clipboard';
import { reorder, withLabelsAfterOwners, type StackMove } from './stacking';
import { panTool, selectTool, type Tool, type ToolPointer } from './tools';
import type { ExportBounds, ExportPlan, ExportScope } from '../export/export-set';
import { renderExport, renderExportPng, renderExportSvg, type PngOptions } from '../export/renderers';
import { audienceFrame } from '../export/audience-frame';

export const INCOMPLETE_DRAWING = 'Incomplete drawing';

/** Writing a read drawing's records for undo, where idle callbacks are missing: slices and pauses. */
const WARM_SLICE_MS = 4;
const WARM_PAUSE_MS = 30;
/** How long after the last pointer move or view change the idle record pass keeps still. */
const WARM_QUIET_MS = 200;

export interface DrawingStyle {
  color: string;
  colorToken: string | null;
  width: number;
  fill: string;
  brushKind: 'normal' | 'marker' | 'pencil' | 'watercolor' | 'fountain';
  fontFamily: string;
  fontSize: number;
  fontWeight: string;
  fontStyle: string;
  underline: boolean;
  lineHeight: number;
  textAlign: string;
  textBackgroundColor: string;
}

export const DEFAULT_STYLE: DrawingStyle = {
  color: '#252c2a', colorToken: 'ink', width: 5, fill: 'transparent', brushKind: 'normal',
  fontFamily: '-apple-system, BlinkMacSystemFont, "PingFang SC", sans-serif', fontSize: 28, fontWeight: '400',
  fontStyle: 'normal', underline: false, lineHeight: 1.25, textAlign: 'left', textBackgroundColor: '',
};

/** Extension points for the diagram code (connectors, labels, mind maps). */
export interface EngineHooks {
  /**
   * Re-anchor bound connector ends and re-route them (commit and load).
   * `appended`: the edit only added these objects on top; everything below
   * is as the previous pass left it; answering false says the pass
   * changed nothing, so the objects below need no new reading.
   */
  reanchorConnectors?(engine: CanvasEngine, appended?: readonly FabricObject[]): boolean | void;
  /** Rebuild connector label texts from their connectors (commit and load); `appended` and the answer as above. */
  rebuildConnectorLabels?(engine: CanvasEngine, appended?: readonly FabricObject[]): boolean | void;
  /** Objects to copy for a selection (mind-map subtrees), in stacking order, scene coordinates. */
  expandForCopy?(objects: FabricObject[], engine: CanvasEngine): FabricObject[];
  /** Objects to delete for a selection (descendant topics and their branches). */
  expandForDelete?(objects: FabricObject[], engine: CanvasEngine): FabricObject[];
  /** After objects were removed (re-lay out mind maps whose root remains). */
  afterDelete?(removed: FabricObject[], engine: CanvasEngine): void;
  /** After content was replaced by load, undo or redo (rescale magnets). */
  afterRestore?(engine: CanvasEngine): void;
  /**
   * Whether an object whose record an undo or redo leaves unchanged may stay
   * as it is; false makes it be revived like a read one (objects whose
   * derived state, such as a connector's route, a fresh read works out anew).
   */
  keepOnRestore?(object: FabricObject): boolean;
  /** Ends a burst of arrow-key nudges (one undo step per burst). */
  endNudgeBurst?(): void;
  /** Whether Space may not start panning (dialogs, duplicate-drag). */
  spaceBlocked?(): boolean;
  /** Objects that move when these are dragged (bound connectors and their labels), drawn live each frame. */
  dragCompanions?(moving: FabricObject[], engine: CanvasEngine): FabricObject[];
}

export interface CanvasEngineOptions {
  canvasElement: HTMLCanvasElement;
  /** The element behind the canvas that shows the paper and sets its size. */
  paperElement: HTMLElement;
  appearance?: Appearance;
  background?: string;
  tool?: string;
}

interface SceneState {
  objects: FabricObject[];
  background: Canvas['backgroundColor'];
  overlay: Canvas['overlayColor'];
  backgroundImage: Canvas['backgroundImage'];
  overlayImage: Canvas['overlayImage'];
  clipPath: Canvas['clipPath'];
  paper: string;
  transform: TMat2D;
}

function disposeAll(objects: FabricObject[]): void {
  for (const object of objects) {
    try {
      object.dispose();
    } catch {
      // A refused object owes nothing on its way out.
    }
  }
}

type SelectionRecord = { type: 'ActiveSelection'; objects: Record<string, unknown>[] };

export class CanvasEngine {
  readonly canvas: Canvas;
  readonly paperElement: HTMLElement;
  readonly style: DrawingStyle = { ...DEFAULT_STYLE };
  hooks: EngineHooks = {};
  /** Set while a frame for viewers is drawn: guides and connection targets stay off it. */
  audienceRendering = false;
  /** The presenter's drawing layer, laid over audience frames when it has a size. */
  presenterOverlay: HTMLCanvasElement | null = null;
  /** Which objects changed since a reader last looked (the live presentation). */
  readonly sceneChanges: SceneChanges;

  private backgroundName: string;
  private appearanceMode: Appearance;
  private restoringDepth = 0;
  private revision = 0;
  /** Changes whenever objects may have changed around their setter (see CanvasStateReader). */
  private recordsEpoch = 0;
  /** Between an edit's snapshot and its commit, when objects change in ways no setter sees. */
  private editOpen = false;
  private readonly history = new UndoHistory<CanvasState>(sameCanvasState);
  private readonly states: CanvasStateReader;
  private warming: (() => void) | null = null;
  private readonly tools = new Map<string, Tool>([[selectTool.name, selectTool], [panTool.name, panTool]]);
  private toolName: string;
  private readonly changeListeners = new Set<() => void>();
  private readonly viewInput: ViewInput;
  private cursorOverride: string | null = null;
  private resizeObserver: ResizeObserver | null = null;
  private readonly preview: ViewPreview;
  private readonly appendRender: AppendRender;
  private readonly dragLayers: DragLayers;
  private settleTimer: ReturnType<typeof setTimeout> | undefined;
  /** When the pointer last moved on the canvas or the view last changed. */
  private lastInputAt = -Infinity;
  /** The objects of each `append` whose undo state (the drawing before it) is not written yet, oldest first. */
  private pendingAppends: FabricObject[][] = [];
  private reading: AbortController | null = null;

  /** Page-wide: survives document loads and tab switches. */
  static readonly clipboard = new Clipboard();

  constructor(options: CanvasEngineOptions) {
    registerDocumentFormat();
    applyRenderDefaults();
    // WebGL filters are many times slower than 2D on software GL and give the same tint.
    setFilterBackend(new Canvas2dFilterBackend());
    this.paperElement = options.paperElement;
    this.appearanceMode = options.appearance ?? 'light';
    this.backgroundName = options.background ?? 'paper';
    this.toolName = options.tool ?? 'select';
    const { width, height } = this.paperSize();
    this.canvas = new Canvas(options.canvasElement, {
      width, height, enablePointerEvents: true, preserveObjectStacking: true, fireMiddleClick: true,
      renderOnAddRemove: false, selection: false, backgroundColor: '',
    });
    this.sceneChanges = new SceneChanges(this.canvas);
    this.states = new CanvasStateReader(this.canvas, () => (this.editOpen ? NaN : this.recordsEpoch));
    this.appendRender = new AppendRender(this.canvas);
    // Frames of a drag draw the still objects from bitmaps; all others go through the append path.
    this.dragLayers = new DragLayers(this.canvas, {
      fullRender: this.canvas.renderAll.bind(this.canvas),
      companions: (moving) => this.hooks.dragCompanions?.(moving, this) ?? [],
      drewLayered: () => this.appendRender.invalidate(),
    });
    skipTargetSearchWhileTransforming(this.canvas);
    this.preview = new ViewPreview(this.canvas);
    this.viewInput = new ViewInput(this.viewInputTarget());
    this.bindToolEvents();
    this.applyTool();
    this.followSmartStyle();
    this.refreshPaper();
  }

  dispose(): void {
    this.viewInput.dispose();
    this.sceneChanges.dispose();
    this.resizeObserver?.disconnect();
    clearTimeout(this.settleTimer);
    this.warming?.();
    this.pendingAppends = [];
    this.dragLayers.dispose();
    void this.canvas.dispose();
  }

  // ---- change notification ---------------------------------------------

  /** Called after every completed edit or view change; returns an unsubscribe. */
  onChange(listener: () => void): () => void {
    this.changeListeners.add(listener);
    return () => this.changeListeners.delete(listener);
  }

  private scheduleSave(): void {
    if (this.restoring) return;
    for (const listener of [...this.changeListeners]) listener();
  }

  get restoring(): boolean { return this.restoringDepth > 0; }
  get sceneRevision(): number { return this.revision; }
  get undoDepth(): number { return this.history.undoDepth + this.pendingAppends.length; }
  get redoDepth(): number { return this.pendingAppends.length > 0 ? 0 : this.history.redoDepth; }

  private async whileRestoring<T>(work: () => Promise<T> | T): Promise<T> {
    this.restoringDepth += 1;
    try {
      return await work();
    } finally {
      this.restoringDepth -= 1;
    }
  }

  // ---- view --------------------------------------------------------------

  get view(): View {
    const [zoom, , , , x, y] = this.canvas.viewportTransform;
    return { zoom, x, y };
  }

  get gridSize(): number { return GRID_STEP * this.view.zoom; }

  /** Sets the view; a completed change also marks the document changed. */
  setView(view: View, completed = true): void {
    this.lastInputAt = performance.now();
    const large = this.canvas.getObjects().length >= PREVIEW_MIN_OBJECTS;
    // With a redraw still pending (just loaded or edited) the screen is stale:
    // drawing once at the new view beats drawing the old one for a bitmap.
    const pending = !!(this.canvas as unknown as { nextRenderHandle?: number }).nextRenderHandle;
    if (large && !this.preview.active && !pending) this.preview.begin(this.view);
    this.canvas.setViewportTransform([view.zoom, 0, 0, view.zoom, view.x, view.y]);
    if (this.preview.active) {
      this.appendRender.invalidate();
      this.preview.draw(view);
      // Intermediate drag steps wait for the drag's end; completed steps
      // redraw once the wheel or zoom has been still for a moment.
      clearTimeout(this.settleTimer);
      if (completed) this.settleTimer = setTimeout(() => this.settleView(), SETTLE_DELAY_MS);
    } else {
      this.canvas.requestRenderAll();
    }
    this.announceView();
    if (completed) this.scheduleSave();
  }

  /** Ends a bitmap preview with a real redraw. */
  settleView(): void {
    clearTimeout(this.settleTimer);
    if (!this.preview.active) return;
    this.preview.end();
    this.canvas.requestRenderAll();
  }

  zoomAt(x: number, y: number, factor: number): void {
    this.setView(zoomViewAt(this.view, x, y, factor));
  }

  zoomIn(): void { this.zoomAt(this.canvas.width / 2, this.canvas.height / 2, ZOOM_STEP); }
  zoomOut(): void { this.zoomAt(this.canvas.width / 2, this.canvas.height / 2, 1 / ZOOM_STEP); }
  resetZoom(): void { this.setView({ ...IDENTITY_VIEW }); }

  contentBounds(): Bounds | null {
    const objects = this.canvas.getObjects();
    if (objects.length === 0) return null;
    const bounds = { left: Infinity, top: Infinity, right: -Infinity, bottom: -Infinity };
    for (const object of objects) {
      for (const p of object.getCoords()) {
        bounds.left = Math.min(bounds.left, p.x);
        bounds.top = Math.min(bounds.top, p.y);
        bounds.right = Math.max(bounds.right, p.x);
        bounds.bottom = Math.max(bounds.bottom, p.y);
      }
    }
    return bounds;
  }

  fitContent(margin: number = fitMargin(this.canvas.width, this.canvas.height)): void {
    this.setView(fitView(this.contentBounds(), this.canvas.width, this.canvas.height, margin));
  }

  /** Matches the canvas to the paper element; re-renders and announces when it changed. */
  resize(): void {
    const { width, height } = this.paperSize();
    if (width === this.canvas.width && height === this.canvas.height) return;
    this.canvas.setDimensions({ width, height });
    this.canvas.requestRenderAll();
    this.announceView();
  }

  /** Keeps the canvas sized to the paper element from now on. */
  followPaperSize(): void {
    this.resizeObserver ??= new ResizeObserver(() => this.resize());
    this.resizeObserver.observe(this.paperElement);
  }

  private paperSize(): { width: number; height: number } {
    const rect = this.paperElement.getBoundingClientRect();
    return { width: Math.max(1, Math.round(rect.width)), height: Math.max(1, Math.round(rect.height)) };
  }

  private announceView(): void {
    const view = this.view;
    this.refreshPaper();
    window.dispatchEvent(new CustomEvent('driftpad:view', { detail: { ...view, gridSize: GRID_STEP * view.zoom } }));
  }

  private viewInputTarget(): ViewInputTarget {
    const engine = this;
    return {
      get element() { return engine.canvas.wrapperEl; },
      get canvasHeight() { return engine.canvas.height; },
      get view() { return engine.view; },
      get toolName() { return engine.toolName; },
      setView: (view, completed) => this.setView(view, completed),
      spaceBlocked: () => this.isEditingText() || !!this.hooks.spaceBlocked?.(),
      setCursorOverride: (cursor) => this.setCursorOverride(cursor),
      cancelToolAction: () => this.cancelTool(),
    };
  }

  // ---- paper and colours ---------------------------------------------------

  get background(): string { return this.backgroundName; }
  get appearance(): Appearance { return this.appearanceMode; }
  get colorContext(): ColorContext { return { appearance: this.appearanceMode, background: this.backgroundName }; }

  setBackground(paper: string): void {
    this.backgroundName = paper;
    this.rederiveColors();
    this.announceBackground();
    this.scheduleSave();
  }

  setAppearance(mode: Appearance): void {
    this.appearanceMode = mode;
    this.rederiveColors();
    this.refreshPaper();
  }

  /** Paints the paper into a bitmap at `scale` pixels per scene unit from scene (left, top). */
  paintBackground(ctx: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D,
    width: number, height: number, left: number, top: number, scale: number): void {
    paintPaper(ctx, this.backgroundName, this.appearanceMode, width, height, left, top, scale);
  }

  rederiveColors(objects: Iterable<FabricObject> = this.canvas.getObjects()): void {
    rederiveSmartColors(objects, this.colorContext);
    this.everyObjectChanged();
    this.followSmartStyle();
    this.canvas.requestRenderAll();
    window.dispatchEvent(new CustomEvent('driftpad:palette'));
  }

  /** A smart current colour (the starting ink) takes the value of the paper and appearance. */
  private followSmartStyle(): void {
    const token = this.style.colorToken;
    if (isColorToken(token)) this.style.color = tokenColor(token, this.colorContext);
  }

  private refreshPaper(): void {
    applyScreenPaper(this.paperElement, this.backgroundName, this.appearanceMode, this.view);
  }

  private announceBackground(): void {
    this.refreshPaper();
    window.dispatchEvent(new CustomEvent('driftpad:background', { detail: { background: this.backgroundName } }));
  }

  // ---- tools ---------------------------------------------------------------

  get tool(): string { return this.toolName; }

  registerTool(tool: Tool): void {
    this.tools.set(tool.name, tool);
    if (tool.name === this.toolName) this.applyTool();
  }

  setTool(name: string): void {
    if (name === this.toolName) return;
    this.activeTool()?.exit?.(this);
    this.toolName = name;
    if (!this.activeTool()?.selects) this.canvas.discardActiveObject();
    this.applyTool();
    this.canvas.requestRenderAll();
  }

  /** For tools that switch tools by themselves (for example back to select). */
  announceTool(): void {
    window.dispatchEvent(new CustomEvent('driftpad:tool', { detail: { tool: this.toolName } }));
  }

  /** For tools that drew on the scene's own context outside a render: the next render redraws everything. */
  sceneDrawnOver(): void {
    this.appendRender.invalidate();
  }

  cancelTool(): void {
    this.activeTool()?.cancel?.(this);
  }

  private activeTool(): Tool | undefined { return this.tools.get(this.toolName); }

  private applyTool(): void {
    const tool = this.activeTool();
    const selects = !!tool?.selects;
    this.canvas.selection = selects;
    this.canvas.skipTargetFind = !selects;
    this.canvas.isDrawingMode = false;
    this.applyCursor();
    tool?.enter?.(this);
  }

  setCursorOverride(cursor: string | null): void {
    this.cursorOverride = cursor;
    this.applyCursor();
  }

  private applyCursor(): void {
    const cursor = this.cursorOverride ?? this.activeTool()?.cursor ?? 'crosshair';
    this.canvas.defaultCursor = cursor;
    this.canvas.setCursor(cursor);
  }

  private bindToolEvents(): void {
    const forward = (step: 'pointerDown' | 'pointerMove' | 'pointerUp') => (opt: { e: ToolPointer['event']; scenePoint: ToolPointer['scene']; viewportPoint: ToolPointer['canvas']; target?: FabricObject }) => {
      if (step !== 'pointerMove' || (opt.e as MouseEvent).buttons) this.lastInputAt = performance.now();
      if (this.viewInput?.panning) return;
      const tool = this.activeTool();
      tool?.[step]?.({ scene: opt.scenePoint, canvas: opt.viewportPoint, target: opt.target, event: opt.e }, this);
    };
    this.canvas.on('mouse:down', forward('pointerDown'));
    this.canvas.on('mouse:move', (opt) => {
      forward('pointerMove')(opt as never);
      // Tool previews reshape their objects without telling anyone.
      if ((opt.e as MouseEvent).buttons) this.sceneChanges.bump();
    });
    this.canvas.on('mouse:up', forward('pointerUp'));
    // Moving, scaling or rotating with the select tool is an edit.
    this.canvas.on('before:transform', () => this.snapshot());
    this.canvas.on('object:modified', () => this.commit());
    // Any real redraw supersedes a bitmap preview.
    this.canvas.on('after:render', () => {
      if (!this.preview.active) return;
      clearTimeout(this.settleTimer);
      this.preview.end();
    });
  }

  isEditingText(): boolean {
    const active = this.canvas.getActiveObject() as (FabricObject & { isEditing?: boolean }) | undefined;
    return !!active?.isEditing;
  }

  objectKind(object: FabricObject): ObjectKind {
    return objectKind(object as never);
  }

  // ---- document ------------------------------------------------------------

  /** Normalises identities and returns the canvas record. */
  serializeCanvas(): CanvasRecord {
    return serializeCanvasRecord(this.canvas);
  }

  documentSnapshot(): DrawingDocument {
    return buildDocument(this.serializeCanvas(), this.view, this.backgroundName);
  }

  /**
   * `documentSnapshot()` with `extra` members after its own, as JSON text.
   * Built from the undo records, so an object unchanged since its record
   * was last written is not written again: after a stroke this costs a
   * reading of each object, not a serialisation of the drawing.
   */
  documentText(extra: Record<string, unknown> = {}): string {
    const { version, json: _json, ...rest } = buildDocument({ version: '', objects: [] }, this.view, this.backgroundName);
    const record = stateRecordText(this.states.capture().state);
    return `{"version":${JSON.stringify(version)},"json":${record},${JSON.stringify({ ...rest, ...extra }).slice(1)}`;
  }

  /**
   * Loads a document, or fails without touching canvas or history. A partial
   * read is refused with "Incomplete drawing".
   */
  async replaceDocument(doc: unknown, keepHistory = false): Promise<void> {
    // A later load supersedes one still reading; the canvas is touched only after the read.
    this.reading?.abort();
    const reading = new AbortController();
    this.reading = reading;
    let result: Awaited<ReturnType<typeof readDrawingDocument>>;
    try {
      result = await readDrawingDocument(doc, undefined, { signal: reading.signal });
    } finally {
      if (this.reading === reading) this.reading = null;
    }
    if (result.partial) {
      disposeAll(result.objects);
      throw new Error(INCOMPLETE_DRAWING);
    }
    this.hooks.endNudgeBurst?.();
    this.writeDeferredUndo();
    // Taken before the swap, kept only if the swap holds.
    const undoState = keepHistory && !this.restoring ? this.states.capture().state : null;
    const previous = this.captureScene();
    await this.whileRestoring(() => {
      try {
        this.swapObjects(result.objects, result.extras);
        this.backgroundName = result.background;
        rederiveSmartColors(this.canvas.getObjects(), this.colorContext);
        this.followSmartStyle();
        const view: Viewport = result.viewport ?? IDENTITY_VIEW;
        this.canvas.setViewportTransform([view.zoom, 0, 0, view.zoom, view.x, view.y]);
        this.canvas.discardActiveObject();
        this.relink();
        this.hooks.afterRestore?.(this);
        // Drawn now rather than on the next frame, so that an object the
        // library revived but cannot draw is refused here, not on every frame.
        this.canvas.renderAll();
      } catch {
        this.restoreScene(previous);
        disposeAll(result.objects);
        throw new Error(INCOMPLETE_DRAWING);
      }
    });
    if (undoState !== null) this.history.push(undoState);
    else this.history.clear();
    this.history.clearRedo();
    this.announceView();
    this.announceBackground();
    this.warmRecords();
  }

  /** Gives up a document load still reading: it fails with ReadCancelled and the canvas stays as it was. */
  cancelLoad(): void {
    this.reading?.abort();
  }

  /** Whether a document load is reading (and can be cancelled). */
  get loading(): boolean { return this.reading !== null; }

  /** What a document swap replaces: enough to put the scene back as it was. */
  private captureScene(): SceneState {
    const canvas = this.canvas;
    return {
      objects: [...canvas.getObjects()],
      background: canvas.backgroundColor, overlay: canvas.overlayColor,
      backgroundImage: canvas.backgroundImage, overlayImage: canvas.overlayImage, clipPath: canvas.clipPath,
      paper: this.backgroundName,
      transform: [...canvas.viewportTransform] as TMat2D,
    };
  }

  private restoreScene(scene: SceneState): void {
    const canvas = this.canvas;
    // The failed objects may not even take removal, so they are dropped
    // without being asked; the earlier ones go back as they were.
    (canvas as unknown as { _objects: FabricObject[] })._objects = [];
    canvas.discardActiveObject();
    canvas.backgroundColor = scene.background;
    canvas.overlayColor = scene.overlay;
    canvas.backgroundImage = scene.backgroundImage;
    canvas.overlayImage = scene.overlayImage;
    canvas.clipPath = scene.clipPath;
    if (scene.objects.length > 0) canvas.add(...scene.objects);
    this.everyObjectChanged();
    this.backgroundName = scene.paper;
    canvas.setViewportTransform(scene.transform);
    canvas.requestRenderAll();
  }

  /**
   * Makes `objects` the canvas's objects in that order: objects not among
   * them are told of their removal, new ones of their addition, kept ones
   * stay as they are. `extras` (paper colour, overlay, clip) replace the
   * canvas's own unless null.
   */
  private swapObjects(objects: FabricObject[], extras: CanvasExtras | null): void {
    const canvas = this.canvas;
    canvas.discardActiveObject();
    // The library removes one object at a time by search and splice: minutes
    // for a drawing of ten thousand. So the list is replaced and each object
    // is told, in order, as a removal or addition would.
    const internals = canvas as unknown as {
      _objects: FabricObject[];
      _onObjectRemoved(object: FabricObject): void;
      _onObjectAdded(object: FabricObject): void;
      _onStackOrderChanged(): void;
    };
    const before = internals._objects;
    const kept = new Set(objects);
    const had = new Set(before);
    internals._objects = [...objects];
    for (const object of before) if (!kept.has(object)) internals._onObjectRemoved(object);
    if (extras) {
      canvas.backgroundColor = (extras.background as string | undefined) ?? '';
      canvas.overlayColor = (extras.overlay as string | undefined) ?? '';
      canvas.backgroundImage = extras.backgroundImage;
      canvas.overlayImage = extras.overlayImage;
      canvas.clipPath = extras.clipPath;
    }
    for (const object of objects) if (!had.has(object)) internals._onObjectAdded(object);
    internals._onStackOrderChanged();
    this.everyObjectChanged();
  }

  /** Objects may have changed around their setters: no record is trusted, and every object is announced. */
  private everyObjectChanged(): void {
    this.recordsEpoch += 1;
    this.sceneChanges.all();
  }

  /**
   * Brings the records up to date in idle moments (all of them after a read,
   * the changed ones after an edit), then writes the undo states of appends,
   * so that neither the next edit's undo state nor the autosave reads the
   * whole drawing at once.
   */
  private warmRecords(): void {
    this.warming?.();
    let cancel = () => {};
    const idle = typeof requestIdleCallback === 'function';
    // Without idle callbacks, a slice starts just after a frame is painted, so it
    // has most of a frame's time before the next one instead of landing anywhere.
    const afterPaint = (run: () => void) => {
      const pause = setTimeout(() => {
        const frame = requestAnimationFrame(() => {
          const turn = setTimeout(run, 0);
          cancel = () => clearTimeout(turn);
        });
        cancel = () => cancelAnimationFrame(frame);
      }, WARM_PAUSE_MS);
      cancel = () => clearTimeout(pause);
    };
    const schedule = () => {
      if (idle) {
        const handle = requestIdleCallback((deadline) => step(Math.max(1, deadline.timeRemaining() - 1)), { timeout: 1000 });
        cancel = () => cancelIdleCallback(handle);
      } else {
        afterPaint(() => step(WARM_SLICE_MS));
      }
    };
    const step = (budget: number) => {
      // A slice in the middle of a pan, a drag or a stroke costs that gesture its
      // frame: where the engine has no idle callback, it waits for a still moment.
      if (!idle && performance.now() - this.lastInputAt < WARM_QUIET_MS) schedule();
      else if (this.restoring || this.states.warm(budget)) schedule();
      else {
        this.warming = null;
        this.writeDeferredUndo();
      }
    };
    this.warming = () => {
      cancel();
      this.warming = null;
    };
    schedule();
  }

  /**
   * Identities, connector anchoring and labels, then identities again for
   * new labels. After an append only the appended objects are looked at:
   * the rest was linked by the commit before. Answers whether objects
   * other than the appended ones may have changed.
   */
  private relink(appended: readonly FabricObject[] | null = null): boolean {
    const objects = this.canvas.getObjects();
    if (appended) {
      normalizeIdentities(appended, objects.slice(0, objects.length - appended.length));
      const routed = this.hooks.reanchorConnectors?.(this, appended) !== false;
      const labelled = this.hooks.rebuildConnectorLabels?.(this, appended) !== false;
      const hooked = (routed && !!this.hooks.reanchorConnectors) || (labelled && !!this.hooks.rebuildConnectorLabels);
      if (this.canvas.getObjects().length === objects.length) return hooked;
    } else {
      normalizeIdentities(objects);
      this.hooks.reanchorConnectors?.(this);
      this.hooks.rebuildConnectorLabels?.(this);
    }
    normalizeIdentities(this.canvas.getObjects());
    return true;
  }

  // ---- history -------------------------------------------------------------

  /** Records the state before an edit. */
  snapshot(): void {
    this.hooks.endNudgeBurst?.();
    this.writeDeferredUndo();
    if (this.restoring) return;
    this.history.push(this.states.capture().state);
    this.editOpen = true;
  }

  /**
   * Adds objects on top of the drawing as one edit, drawn onto the scene as
   * it is. The state before them is written in idle moments once the records
   * are up to date, or as soon as anything reads or changes the history, so
   * that neither the frame that shows them nor the next stroke's pen up
   * reads the whole drawing.
   */
  append(objects: FabricObject[]): void {
    this.hooks.endNudgeBurst?.();
    this.canvas.add(...objects);
    if (!this.restoring) {
      this.pendingAppends.push(objects);
      this.warmRecords();
    }
    this.commitEdit(objects);
  }

  private writeDeferredUndo(): void {
    const batches = this.pendingAppends;
    if (batches.length === 0) return;
    this.pendingAppends = [];
    const appended = batches.flat();
    const all = this.canvas.getObjects();
    const below = all.length - appended.length;
    const onTop = below >= 0 && appended.every((object, i) => all[below + i] === object);
    // The drawing before the first append is the drawing now without all of them;
    // before each later one, that plus the appends in between.
    let state = this.states.capture(new Set(appended)).state;
    this.history.push(state);
    for (let k = 1; k < batches.length; k++) {
      state = onTop
        ? { objects: [...state.objects, ...this.states.entriesOf(batches[k - 1].filter((o) => !o.excludeFromExport))], extras: state.extras }
        : this.states.capture(new Set(batches.slice(k).flat())).state;
      this.history.push(state);
    }
  }

  /** Ends every edit: revision, identities, connectors, render, save notice. */
  commit(): void {
    this.commitEdit(null);
  }

  /** `appended`: the edit only added these on top, so only they are linked and announced. */
  private commitEdit(appended: readonly FabricObject[] | null): void {
    this.revision += 1;
    // Objects changed around their setter in an open edit or by the linking need reading again;
    // a plain append leaves the records of the objects below true.
    if (this.relink(appended) || this.editOpen) this.recordsEpoch += 1;
    this.editOpen = false;
    if (appended && this.canvas.getObjects().at(-1) === appended.at(-1)) this.sceneChanges.settle(appended);
    else this.sceneChanges.all();
    // An edit that only added objects on top draws just those.
    if (!this.appendRender.requestAppend()) this.canvas.requestRenderAll();
    this.scheduleSave();
  }

  async undo(): Promise<void> {
    this.hooks.endNudgeBurst?.();
    if (this.restoring) return;
    this.writeDeferredUndo();
    const current = this.states.capture();
    const state = this.history.undo(current.state);
    if (state !== null) await this.restore(state, current);
  }

  async redo(): Promise<void> {
    this.hooks.endNudgeBurst?.();
    if (this.restoring) return;
    this.writeDeferredUndo();
    const current = this.states.capture();
    const state = this.history.redo(current.state);
    if (state !== null) await this.restore(state, current);
  }

  /**
   * Turns the canvas (`current`, as just read) into `target`: objects whose
   * record is the same stay, the others are revived from their records, and
   * the order, paper colour, overlay and clip follow the target.
   */
  private async restore(target: CanvasState, current: CapturedState): Promise<void> {
    await this.whileRestoring(async () => {
      const plan = planRestore(current, target, this.hooks.keepOnRestore);
      // States are our own output: revive them directly.
      const records = target.objects.filter((_, i) => plan[i] === null).map((entry) => JSON.parse(entry.json) as Record<string, unknown>);
      const revived = await util.enlivenObjects<FabricObject>(records);
      let extras: CanvasExtras | null = null;
      if (target.extras !== current.state.extras) {
        const { objects: _none, version: _v, ...extraRecords } = JSON.parse(target.extras) as CanvasRecord;
        extras = await util.enlivenObjectEnlivables<CanvasExtras>(extraRecords);
      }
      let next = 0;
      this.swapObjects(plan.map((kept) => kept ?? revived[next++]), extras);
      // Kept objects already wear the palette of the paper and appearance.
      rederiveSmartColors(revived, this.colorContext);
      this.hooks.afterRestore?.(this);
    });
    this.commit();
  }

  // ---- selection and clipboard -----------------------------------------------

  selectedObjects(): FabricObject[] {
    return this.canvas.getActiveObjects();
  }

  select(objects: FabricObject[]): void {
    this.canvas.discardActiveObject();
    if (objects.length === 1) this.canvas.setActiveObject(objects[0]);
    else if (objects.length > 1) this.canvas.setActiveObject(new ActiveSelection(objects, { canvas: this.canvas }));
    this.canvas.requestRenderAll();
  }

  selectAll(): void {
    this.setTool('select');
    this.canvas.discardActiveObject();
    this.select(this.canvas.getObjects());
  }

  get hasClipboard(): boolean { return CanvasEngine.clipboard.hasContent; }

  /** Records of the selection in scene coordinates; several objects become one selection record. */
  serializeSelection(): Record<string, unknown>[] {
    const active = this.canvas.getActiveObject();
    if (!active) return [];
    let objects = this.selectedObjects();
    if (this.hooks.expandForCopy) objects = this.hooks.expandForCopy(objects, this);
    // Inside a multiple selection children are stored relative to it; let
    // them go back to scene space while they are written, then reselect.
    const reselect = active instanceof ActiveSelection ? this.selectedObjects() : null;
    if (reselect) this.canvas.discardActiveObject();
    const records = objects.map((object) => object.toObject() as Record<string, unknown>);
    if (reselect) this.select(reselect);
    if (records.length === 1) return records;
    const selection: SelectionRecord = { type: 'ActiveSelection', objects: records };
    return [selection];
  }

  copy(): void {
    const records = this.serializeSelection();
    if (records.length > 0) CanvasEngine.clipboard.set(records);
  }

  async paste(): Promise<void> {
    if (this.restoring) return;
    const next = CanvasEngine.clipboard.nextPaste();
    if (!next) return;
    const records = next.records.flatMap((r) => (r.type === 'ActiveSelection' ? (r.objects as Record<string, unknown>[]) : [r]));
    reidentifyRecords(records);
    const copies = await util.enlivenObjects<FabricObject>(records);
    this.snapshot();
    for (const copy of copies) {
      copy.set({ left: copy.left + next.offset, top: copy.top + next.offset });
      copy.setCoords();
    }
    rederiveSmartColors(copies, this.colorContext);
    this.canvas.add(...copies);
    this.select(copies);
    this.commit();
  }

  async duplicate(): Promise<void> {
    this.copy();
    await this.paste();
    this.setTool('select');
    this.announceTool();
  }

  delete(): void {
    let targets = this.selectedObjects();
    if (targets.length === 0) return;
    if (this.hooks.expandForDelete) targets = this.hooks.expandForDelete(targets, this);
    this.snapshot();
    this.canvas.discardActiveObject();
    this.canvas.remove(...targets);
    this.hooks.afterDelete?.(targets, this);
    this.commit();
  }

  clear(): void {
    const objects = this.canvas.getObjects();
    if (objects.length === 0) return;
    this.snapshot();
    this.canvas.discardActiveObject();
    this.canvas.remove(...objects);
    this.commit();
  }

  // ---- stacking order ----------------------------------------------------------

  reorderSelection(move: StackMove): void {
    const selected = new Set(this.selectedObjects());
    if (selected.size === 0) return;
    const all = this.canvas.getObjects();
    const isLabel = (o: FabricObject) => typeof driftpadFields(o).driftpadConnectionLabel === 'string';
    const labels = all.filter(isLabel);
    const next = reorder(all.filter((o) => !isLabel(o)), selected, move);
    if (!next) return;
    this.snapshot();
    const byId = new Map(all.map((o) => [driftpadFields(o).driftpadId, o]));
    const order = withLabelsAfterOwners(next, labels, (label) => byId.get(driftpadFields(label).driftpadConnectionLabel));
    order.forEach((object, index) => this.canvas.moveObjectTo(object, index));
    this.commit();
  }

  bringForward(): void { this.reorderSelection('forward'); }
  sendBackward(): void { this.reorderSelection('backward'); }
  bringToFront(): void { this.reorderSelection('front'); }
  sendToBack(): void { this.reorderSelection('back'); }

  // ---- export --------------------------------------------------------------------

  /** Runs `render` on the export set at the identity view; everything is put back afterwards. */
  renderExport<T>(scope: ExportScope, render: (bounds: ExportBounds, plan: ExportPlan) => T): T | undefined {
    return renderExport(this, scope, render);
  }

  renderExportPng(scope: ExportScope, options?: PngOptions): Promise<HTMLCanvasElement | null> {
    return renderExportPng(this, scope, options);
  }

  renderExportSvg(scope: ExportScope): string | null {
    return renderExportSvg(this, scope);
  }

  /** The view as viewers see it: base64 JPEG, at most 1280 × 720. */
  audienceFrame(): string {
    return audienceFrame(this);
  }
}
