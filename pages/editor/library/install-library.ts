import { listen } from '../../shared/host';
import { CommandSearch } from '../command-search/command-search';
import type { DocumentLifecycle } from '../lifecycle/documents';
import type { EditorShell } from '../shell/editor-shell';
import { Sidebar } from '../sidebar/sidebar';
import { StartScreen } from '../start-screen/start-screen';
import { Library } from './library';

export interface LibraryUi {
  library: Library;
  startScreen: StartScreen;
  sidebar: Sidebar;
  search: CommandSearch;
  dispose(): void;
}

/** The start screen, sidebar and command search over one library, wired into the shell's actions and hooks. */
export function installLibrary(shell: EditorShell, documents: DocumentLifecycle): LibraryUi {
  const library = new Library(shell, documents);
  const startScreen = new StartScreen(shell, library);
  const sidebar = new Sidebar(shell, library);
  const search = new CommandSearch(shell, library);
  startScreen.showInSidebar = (root) => sidebar.showRoot(root);
  shell.menuClosers.push(() => sidebar.menu.close(), () => startScreen.menu.close());
  shell.startScreenShown = () => void startScreen.show();
  shell.tabsChanged = () => sidebar.refreshMarks();
  documents.beforeDialog = () => search.close();
  shell.settingsApplied = (languageChanged) => {
    startScreen.applySettings();
    sidebar.renderPinTitle();
    if (languageChanged) {
      sidebar.render();
      search.refresh();
    }
  };

  const mount = async () => {
    await library.mount();
  };
  shell.dispatcher.register(
    { name: 'search', keys: '⌘K', perform: () => {
      shell.panels.closeUnpinned();
      shell.closeMenus();
      search.open();
    } },
    { name: 'tree-refresh', perform: () => sidebar.refresh() },
    { name: 'sidebar-pin', perform: () => sidebar.setPinned(!sidebar.pinned) },
    { name: 'mount', perform: mount },
    { name: 'launcher-mount', perform: mount },
    { name: 'launcher-filter', perform: () => startScreen.focusFilter() },
    { name: 'launcher-up', perform: () => startScreen.moveFocus(-1) },
    { name: 'launcher-down', perform: () => startScreen.moveFocus(1) },
    { name: 'launcher-enter', perform: () => startScreen.enter() },
    { name: 'launcher-escape', perform: () => {
      if (shell.closeMenus() || startScreen.escape()) return;
      shell.panels.close();
    } },
    { name: 'close-other-tabs', perform: () => {
      const id = shell.tabs.activeId;
      return id ? shell.guard.run(() => documents.closeOthersNow(id)) : undefined;
    } },
  );
  // An agent changed the workspaces: select the project it names, then read them again.
  const off = listen('mcp-workspace-updated', (payload) => {
    const id = payload && typeof payload.selectProjectId === 'string' ? payload.selectProjectId : null;
    if (id) library.workspaces.select(id);
    void library.readWorkspaces();
  });
  return { library, startScreen, sidebar, search, dispose: off };
}
