import { invoke, listen } from '../shared/host';
import { DEFAULT_SETTINGS, type AppSettings } from '../shared/settings-types';
import { CanvasEngine } from './engine/canvas-engine';
import { RulerStrips } from './engine/rulers';
import { emptyDocument } from './document/writer';
import { resolvePaperName } from './document/papers';

// Boot: the settings first (a failure keeps the defaults), then the engine on
// a full-window canvas with the default paper.
let settings: AppSettings = { ...DEFAULT_SETTINGS };
const RULERS_KEY = 'studio-rulers';

function mountEngine(): { engine: CanvasEngine; rulers: RulerStrips } {
  const app = document.getElementById('app')!;
  const paper = document.createElement('div');
  paper.className = 'paper';
  const canvas = document.createElement('canvas');
  paper.append(canvas);
  app.append(paper);
  const engine = new CanvasEngine({
    canvasElement: canvas, paperElement: paper, appearance: settings.appearance, tool: 'pen',
  });
  engine.followPaperSize();
  const rulers = new RulerStrips(paper, () => engine.view);
  return { engine, rulers };
}

function applySettings(next: AppSettings, engine: CanvasEngine, rulers: RulerStrips): void {
  settings = next;
  document.documentElement.dataset.appearance = next.appearance;
  engine.setAppearance(next.appearance);
  localStorage.setItem(RULERS_KEY, String(next.showRulers));
  rulers.setVisible(next.showRulers);
}

async function boot(): Promise<void> {
  try {
    settings = await invoke<AppSettings>('get_settings');
  } catch (error) {
    console.warn('get_settings failed:', error);
  }
  document.documentElement.dataset.appearance = settings.appearance;
  const { engine, rulers } = mountEngine();
  rulers.setVisible(localStorage.getItem(RULERS_KEY) === 'true' || settings.showRulers);
  await engine.replaceDocument(emptyDocument(resolvePaperName(settings.defaultBackground) ?? 'paper'));
  listen<AppSettings>('settings-changed', (next) => applySettings(next, engine, rulers));
  // End-to-end tests and benchmarks drive the engine through this handle.
  (window as unknown as { __quillmarkEngine?: CanvasEngine }).__quillmarkEngine = engine;
  document.documentElement.dataset.booted = 'true';
}

void boot();
