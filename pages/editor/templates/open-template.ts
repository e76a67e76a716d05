import { t } from '../../shared/i18n';
import type { DocumentLifecycle } from '../lifecycle/documents';
import type { EditorShell } from '../shell/editor-shell';
import { switchTool } from '../tools/define-tool';
import { buildTemplate } from './builders';
import { templateById, type Template } from './catalogue';

/**
 * Choosing a template, on the serial queue: the sample opens the shipped
 * drawing; any other opens a new drawing on its paper and adds its content
 * as one commit with nothing to undo before it. Resolves whether a drawing
 * opened.
 */
export async function openTemplateNow(shell: EditorShell, documents: DocumentLifecycle, template: Template): Promise<boolean> {
  if (template.kind === 'sample') return documents.exampleNow(t(template.titleKey));
  const name = template.kind === 'blank' ? t('doc.untitled') : t(template.titleKey);
  const tab = await documents.newOnPaperNow(template.background, name);
  if (!tab) return false;
  const { objects, focus } = buildTemplate(template);
  if (objects.length === 0) return true;
  const { engine } = shell;
  engine.canvas.add(...objects);
  engine.rederiveColors(objects);
  if (focus) {
    switchTool(engine, 'select');
    engine.select([focus]);
  }
  engine.commit();
  await shell.quietly(() => engine.fitContent());
  return true;
}

/** The `template:<id>` actions of the dispatcher. */
export function registerTemplateActions(shell: EditorShell, documents: DocumentLifecycle): void {
  shell.dispatcher.registerFamily('template', (id) => {
    const template = templateById(id);
    if (!template) throw new Error(`unknown template ${id}`);
    return shell.guard.run(() => openTemplateNow(shell, documents, template));
  });
}
