import type { DocumentLifecycle } from './lifecycle/documents';
import type { EditorShell } from './shell/editor-shell';

/** The document actions of the dispatcher, each a guarded operation on the serial queue. */
export function registerDocumentActions(shell: EditorShell, documents: DocumentLifecycle): void {
  const guarded = (work: () => Promise<unknown>) => () => shell.guard.run(work);
  // Opening another drawing or moving to another tab gives up a drawing still loading.
  const superseding = (work: () => Promise<unknown>) => () => shell.guard.supersede(work, () => shell.cancelLoading());
  const onDrawing = (work: () => Promise<unknown>) => () => (shell.onLauncher ? undefined : shell.guard.run(work));
  shell.dispatcher.register(
    { name: 'new', keys: '⌘N', perform: guarded(() => documents.newNow()) },
    { name: 'new-tab', keys: '⌘T', perform: guarded(() => documents.newNow()) },
    { name: 'launcher-new-canvas', keys: '⌘N', perform: guarded(() => documents.newNow()) },
    { name: 'open', keys: '⌘O', perform: superseding(() => documents.openNow(null)) },
    { name: 'launcher-open-file', keys: '⌘O', perform: superseding(() => documents.openNow(null)) },
    { name: 'save', keys: '⌘S', perform: onDrawing(() => documents.saveNow()) },
    { name: 'save-as', keys: '⇧⌘S', perform: onDrawing(() => documents.saveNow({ copy: true })) },
    { name: 'close-tab', keys: '⌘W', perform: guarded(() => documents.closeActiveNow()) },
    { name: 'quit', perform: guarded(() => documents.quitNow()) },
    { name: 'example', perform: guarded(() => documents.exampleNow()) },
    { name: 'launcher-example', perform: guarded(() => documents.exampleNow()) },
    { name: 'launcher', keys: '⇧⌘W', perform: guarded(() => documents.showLauncherNow()) },
    { name: 'next-tab', perform: superseding(() => cycle(shell, documents, 1)) },
    { name: 'prev-tab', perform: superseding(() => cycle(shell, documents, -1)) },
  );
}

async function cycle(shell: EditorShell, documents: DocumentLifecycle, step: 1 | -1): Promise<void> {
  const next = shell.tabs.neighbour(step);
  if (next) await documents.activateNow(next.id);
}
