import { IText } from 'fabric';
import type { CanvasEngine } from '../engine/canvas-engine';
import type { Tool, ToolPointer } from '../engine/tools';
import { t } from '../../shared/i18n';
import { defineTool, isPrimaryPress, switchTool } from './define-tool';
import { paintOrNone } from './style-values';

/** The placeholder of new texts; the page may set its own. */
export const textDefaults = { placeholder: (): string => t('engine.textPlaceholder') };

type EditableText = IText & { isEditing: boolean };

function editingText(engine: CanvasEngine): EditableText | null {
  const active = engine.canvas.getActiveObject() as EditableText | undefined;
  return active?.isEditing ? active : null;
}

export function createText(engine: CanvasEngine, at: { x: number; y: number }): IText {
  const s = engine.style;
  return new IText(textDefaults.placeholder(), {
    left: at.x, top: at.y, originX: 'center', originY: 'center',
    fill: s.color, fontFamily: s.fontFamily, fontSize: s.fontSize, fontWeight: s.fontWeight,
    fontStyle: s.fontStyle as IText['fontStyle'], underline: s.underline, lineHeight: s.lineHeight,
    textAlign: s.textAlign as IText['textAlign'], textBackgroundColor: paintOrNone(s.textBackgroundColor),
    driftpadKind: 'text', driftpadColorToken: s.colorToken,
  });
}

/**
 * A click places a text in editing mode with its placeholder selected; when
 * its editing ends the tool goes back to select.
 */
export function textTool(guard: { creating: boolean }): Tool {
  return defineTool({
    name: 'text',
    cursor: 'text',
    pointerDown(p: ToolPointer, engine: CanvasEngine) {
      if (!isPrimaryPress(p.event)) return;
      const editing = editingText(engine);
      if (editing) {
        editing.exitEditing();
        return;
      }
      engine.snapshot();
      const text = createText(engine, p.scene);
      engine.canvas.add(text);
      engine.canvas.setActiveObject(text);
      // The creation snapshot already covers entering the editor.
      guard.creating = true;
      try {
        text.enterEditing();
        text.selectAll();
      } finally {
        guard.creating = false;
      }
      text.once('editing:exited', () => {
        if (engine.tool === 'text') switchTool(engine, 'select');
      });
      engine.commit();
    },
  });
}

/** Entering a text editor snapshots; every change to the text commits. */
export function bindTextEditing(engine: CanvasEngine, guard: { creating: boolean }): void {
  engine.canvas.on('text:editing:entered', () => {
    if (!guard.creating) engine.snapshot();
  });
  engine.canvas.on('text:changed', () => engine.commit());
}
