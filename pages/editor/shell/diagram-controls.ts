import { iconSvg } from '../../shared/icons';
import { t } from '../../shared/i18n';
import {
  addMindTopic, addNextFlowStep, flowBranchLabel, isConnector, isMindTopic, isNode, titleOwner,
} from '../diagrams';
import { driftpadFields } from '../document/properties';
import type { Item } from './context-menu';
import type { EditorShell } from './editor-shell';
import { TitleEditor } from './title-editor';

const FLOW_TOOL_NAMES: Record<string, string> = {
  process: 'flow-rectangle', decision: 'flow-diamond', terminator: 'flow-circle', terminal: 'flow-ellipse',
  line: 'line', arrow: 'arrow',
};

/**
 * Flowcharts and mind maps in the shell: the dock's flowchart popover and
 * mind-map button, the flow and mind actions, the title editor and the
 * context menu's node entries.
 */
export function mountDiagramControls(shell: EditorShell): TitleEditor {
  const { engine, dispatcher, layout, panels } = shell;
  const signal = shell.lifetime.signal;
  const editor = new TitleEditor(engine, layout.root.querySelector<HTMLElement>('.overlay-layer')!, signal);
  const onCanvas = (work: () => unknown) => () => (shell.onLauncher ? undefined : work());
  const single = () => {
    const selected = engine.selectedObjects();
    return selected.length === 1 ? selected[0] : undefined;
  };
  const useTool = (name: string) => {
    engine.setTool(name);
    shell.renderDock();
    if (panels.open === 'flowchart-popover') panels.close();
  };

  layout.flowchartButton.innerHTML = iconSvg('workflow', 18);
  layout.mindmapButton.innerHTML = iconSvg('network', 18);
  layout.flowchartButton.hidden = false;
  layout.mindmapButton.hidden = false;
  const markPopover = () => {
    for (const row of layout.flowchartPopover.querySelectorAll<HTMLElement>('[data-flow-tool]')) {
      row.setAttribute('aria-pressed', String(row.dataset.flowTool === engine.tool));
    }
  };
  window.addEventListener('driftpad:tool', markPopover, { signal });
  // The placing hint is stale once the mind-map tool is left (a topic placed, Escape, another tool).
  window.addEventListener('driftpad:tool', () => {
    if (engine.tool !== 'mindmap' && shell.messages.text === t('mind.place')) shell.messages.hide();
  }, { signal });

  const withTitle = (work: () => unknown) => onCanvas(() => {
    const node = work();
    if (node) editor.openOn(node as never);
  });
  dispatcher.register(
    { name: 'flowchart', keys: 'S', perform: onCanvas(() => { markPopover(); shell.togglePanel('flowchart-popover'); }) },
    {
      name: 'mindmap', perform: onCanvas(() => {
        useTool('mindmap');
        shell.message(t('mind.place'));
      }),
    },
    { name: 'flow-edit-title', keys: '↵', perform: onCanvas(() => editor.openOn(single())) },
    { name: 'flow-next-step', perform: onCanvas(() => addNextFlowStep(engine, 1)) },
    { name: 'flow-branch-yes', perform: onCanvas(() => addNextFlowStep(engine, 2)) },
    { name: 'flow-branch-no', perform: onCanvas(() => addNextFlowStep(engine, 1)) },
    { name: 'mind-child', keys: '⇥', perform: withTitle(() => addMindTopic(engine, 'child')) },
    { name: 'mind-sibling', keys: '↵', perform: withTitle(() => addMindTopic(engine, 'sibling')) },
  );
  dispatcher.registerFamily('flow-tool', (kind) => {
    const name = FLOW_TOOL_NAMES[kind];
    if (name && !shell.onLauncher) useTool(name);
  });
  // Escape leaves the mind-map tool before anything else it would close.
  const escape = dispatcher.get('escape');
  dispatcher.register({
    name: 'escape',
    perform: () => {
      if (engine.tool === 'mindmap' && !shell.closeMenus() && !panels.open) {
        useTool('select');
        engine.announceTool();
        return undefined;
      }
      return escape?.perform();
    },
  });

  engine.canvas.on('mouse:dblclick', ({ target }) => {
    if (engine.tool === 'select' && titleOwner(engine, target)) editor.openOn(target);
  });
  window.addEventListener('driftpad:flow-title', (event) => {
    editor.openOn((event as CustomEvent).detail);
  }, { signal });

  shell.contextMenu.selectionLead = () => {
    const object = single();
    const items: Item[] = [];
    if (!object) return items;
    if (isNode(object) && !isMindTopic(object)) {
      const yes = flowBranchLabel(engine, object, 2) !== null;
      const no = flowBranchLabel(engine, object, 1) !== null;
      if (!yes && !no) items.push({ action: 'flow-next-step', key: 'tool.nextStep' });
      if (yes) items.push({ action: 'flow-branch-yes', key: 'tool.yesBranch' });
      if (no) items.push({ action: 'flow-branch-no', key: 'tool.noBranch' });
    }
    if (isMindTopic(object)) {
      items.push({ action: 'mind-child', key: 'mind.child' });
      if (driftpadFields(object).driftpadMindTopic?.parentId) items.push({ action: 'mind-sibling', key: 'mind.sibling' });
    }
    if (isNode(object) || isConnector(object)) items.push({ action: 'flow-edit-title', key: 'tool.editText' });
    return items;
  };
  shell.renderDock();
  return editor;
}
