/**
 * Flowcharts, connectors and mind maps on the engine.
 *
 *   const uninstall = installDiagrams(engine);   // tools, hooks, ports, handles
 *   addNextFlowStep / setShapeTitle / previewShapeTitle / revealFlowNode
 *   placeMindRoot / addMindTopic / flowBranchLabel
 *   expandForCopy / expandForDelete             // selection rules (export uses them)
 */
import type { FabricObject } from 'fabric';
import type { CanvasEngine } from '../engine/canvas-engine';
import { driftpadFields } from '../document/properties';
import { bakeNodeScale, applyNodeControls, fitLabel } from './nodes';
import { drawConnectHint } from './connect-hint';
import { reanchorAll } from './reanchor-pass';
import { boundToMoved } from './connectors';
import { connectorTool, flowNodeTool, mindMapTool } from './flow-tools';
import { rebuildLabels, replaceLabels } from './labels';
import { afterDelete, expandForCopy, expandForDelete } from './mind-map';
import { byIdentity, isConnector, isConnectorLabel, isNode, type NodeGroup } from './model';
import { bindPorts, drawPorts } from './ports';

const prepared = new WeakSet<FabricObject>();

/** Objects whose arrival can change routes or labels: anything else added on top leaves them as they are. */
const isDiagramObject = (object: FabricObject) => isNode(object) || isConnector(object) || isConnectorLabel(object);

/** Nodes read from a file get their handles and locks once. */
function prepareNodes(engine: CanvasEngine): void {
  for (const object of engine.canvas.getObjects()) {
    if (prepared.has(object) || !isNode(object)) continue;
    prepared.add(object);
    applyNodeControls(object as NodeGroup);
  }
}

export function installDiagrams(engine: CanvasEngine, options: { blocked?: () => boolean } = {}): () => void {
  const abort = new AbortController();
  const { signal } = abort;
  for (const tool of [
    flowNodeTool('rectangle'), flowNodeTool('diamond'), flowNodeTool('circle'), flowNodeTool('ellipse'),
    connectorTool('line'), connectorTool('arrow'), mindMapTool(),
  ]) engine.registerTool(tool);
  Object.assign(engine.hooks, {
    reanchorConnectors(e: CanvasEngine, appended?: readonly FabricObject[]) {
      if (appended && !appended.some(isDiagramObject)) return false;
      prepareNodes(e);
      replaceLabels(e.canvas, reanchorAll(e));
      return true;
    },
    rebuildConnectorLabels(e: CanvasEngine, appended?: readonly FabricObject[]) {
      if (appended && !appended.some(isDiagramObject)) return false;
      rebuildLabels(e.canvas);
      return true;
    },
    expandForCopy,
    expandForDelete,
    afterDelete,
    dragCompanions: (moving: FabricObject[], e: CanvasEngine) => boundToMoved(moving, e.canvas.getObjects()),
    // A route depends on the routes worked out before it and on the nodes' geometry finer
    // than their records keep: after undo, both are as reading the drawing gives them.
    keepOnRestore: (object: FabricObject) => !isConnector(object) && !isNode(object),
  });
  const canvas = engine.canvas;
  const offs = [
    canvas.on('after:render', ({ ctx }) => {
      // Connection targets are the editor's, not the viewers'.
      if (engine.audienceRendering) return;
      drawPorts(ctx as CanvasRenderingContext2D, engine);
      drawConnectHint(ctx as CanvasRenderingContext2D, engine);
    }),
    // A resized node keeps its label's size: the scale goes into the body.
    canvas.on('object:modified', ({ target }) => {
      if (isNode(target) && bakeNodeScale(target as NodeGroup)) {
        fitLabel(target as NodeGroup);
        engine.hooks.reanchorConnectors?.(engine);
      }
    }),
    canvas.on('object:scaling', () => engine.hooks.reanchorConnectors?.(engine)),
    // Pressing a connector label selects its connector.
    canvas.on('mouse:down', ({ target }) => {
      if (engine.tool !== 'select' || !target || !isConnectorLabel(target)) return;
      const owner = byIdentity(canvas.getObjects()).get(driftpadFields(target).driftpadConnectionLabel!);
      if (owner) engine.select([owner]);
    }),
    canvas.on('driftpad:connector-moved' as never, () => replaceLabels(canvas)),
  ];
  bindPorts(engine, signal, options.blocked ?? (() => false));
  return () => {
    abort.abort();
    for (const off of offs) (off as () => void)();
  };
}

export { addNextFlowStep, flowBranchLabel, previewShapeTitle, revealFlowNode, setShapeTitle, titleOwner, titleText } from './flow-ops';
export { addMindTopic, placeMindRoot, expandForCopy, expandForDelete } from './mind-map';
export { isConnector, isConnectorLabel, isMindTopic, isNode, nodeTitle } from './model';
export { requestTitleEditor } from './flow-tools';
