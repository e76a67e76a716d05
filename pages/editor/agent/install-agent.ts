import { invoke, invokeAsText, listen } from '../../shared/host';
import type { BootedEditor } from '../boot';
import type { PresentationController } from '../present/presentation-controller';
import { answerCommand, type AgentContext } from './executor';

/** The executor's context on the booted editor: its engine, documents, presentation and host. */
export function agentContext(editor: BootedEditor, show: PresentationController): AgentContext {
  const { shell, documents } = editor;
  const { engine, queue } = shell;
  return {
    engine,
    show,
    getDocumentInfo() {
      const tab = shell.activeDrawing();
      return { name: tab?.name ?? '', path: tab?.path ?? null };
    },
    fitDrawing: () => engine.fitContent(),
    onStatusRefresh: () => shell.renderDock(),
    displays: () => invoke('displays'),
    async newDocument() {
      await queue.run(() => documents.newNow());
    },
    openDocument: (path) => queue.run(() => documents.openNow(path)),
    async ensureDrawing() {
      await queue.run(async () => {
        if (shell.onLauncher || !shell.activeDrawing()) await documents.newNow();
      });
    },
    saveDocument: (path) => queue.run(async () => {
      if (path !== null) return documents.saveToPathNow(path);
      const tab = shell.activeDrawing();
      if (!(await documents.saveNow()) || !tab?.path) throw new Error('保存失败，请查看编辑器中的提示');
      return tab.path;
    }),
  };
}

/** Listens for the agent's forwarded calls for the page's lifetime; returns the unsubscribe. */
export function listenForAgent(context: AgentContext): () => void {
  return listen('mcp-command', (command) => {
    void answerCommand(context, command, (reply) => invokeAsText('mcp_reply', reply));
  });
}

/** Boot's hook: the executor on the booted editor (the tools have installed the presentation by now). */
export function connectAgent(editor: BootedEditor): () => void {
  if (!editor.present) throw new Error('the presentation controller is not installed');
  return listenForAgent(agentContext(editor, editor.present));
}
