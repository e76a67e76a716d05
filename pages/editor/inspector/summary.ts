import type { CanvasEngine } from '../engine/canvas-engine';
import { t } from '../../shared/i18n';
import { elementBackground } from '../tools';
import { colorReadout } from './fields';
import { brushName } from './model';

export interface StyleSummary {
  /** The current colour for the chip. */
  color: string;
  /** The fill chip and its label, when a fill applies. */
  fill: { color: string; label: string } | null;
  /** Otherwise the width text ("Pen · 5 px" for the pen). */
  text: string;
}

/** What the dock's style button shows. */
export function styleSummary(engine: CanvasEngine): StyleSummary {
  const background = elementBackground(engine);
  const width = `${engine.style.width} px`;
  const fill = background
    ? { color: background.color, label: (() => { const r = colorReadout(background.color); return r.kind === 'hex' ? r.text : t(r.key); })() }
    : null;
  return {
    color: engine.style.color,
    fill,
    text: engine.tool === 'pen' ? `${brushName(engine.style.brushKind)} · ${width}` : width,
  };
}
