// Runs in a page: the editor's engine with its real tools and diagram code,
// 200 flowchart nodes and 300 bound connectors (20 of them on the node that
// is dragged, joined to its neighbours). A drag is real pointer events on the canvas, so each move does
// what the editor does: the library's drag, snapping, and the re-anchoring
// of every connector. The floor is the same drag over the same nodes without
// connectors.
import type { FabricObject } from 'fabric';
import type { CanvasEngine } from '../../pages/editor/engine/canvas-engine';
import { bareEngine } from '../lib/bare-engine';
import { createConnector, indexNodes } from '../../pages/editor/diagrams/connectors';
import { anchorPoint, type Anchor } from '../../pages/editor/diagrams/routing';
import { createNode, defaultNodeStyle } from '../../pages/editor/diagrams/nodes';
import { nodeTitle, type NodeGroup } from '../../pages/editor/diagrams/model';
import { registerDocumentFormat } from '../../pages/editor/document/properties';

export interface RoutingFigures {
  nodes: number;
  connectors: number;
  attached: number;
  /** Handling one pointer move while dragging the node (dispatch to return). */
  moveMs: number[];
  /** Of each move, the time spent re-anchoring connectors and placing labels. */
  reanchorShareMs: number[];
  /** The same drag over the same nodes without connectors. */
  floorMs: number[];
  /** The load's re-anchoring pass, which routes every connector from scratch. */
  reanchorMs: number;
  /** A re-anchoring pass where nothing moved. */
  idlePassMs: number;
  /** Loading the document into the engine (reading, reviving, re-anchoring, labels). */
  loadMs: number;
  /**
   * The drag's re-anchoring replayed: the node set to each position the drag
   * gave it and the connectors re-anchored, best of REPLAYS per position. The
   * work of a move with the machine's other load mostly filtered out.
   */
  replayBestMs: number[];
}

const REPLAYS = 5;

/** Replays a drag's positions `REPLAYS` times from where it started; the fastest re-anchoring per position. */
function replay(engine: CanvasEngine, node: NodeGroup, from: { left: number; top: number }, path: { left: number; top: number }[]): number[] {
  const hook = engine.hooks.reanchorConnectors!;
  const best = path.map(() => Infinity);
  for (let r = 0; r < REPLAYS; r += 1) {
    node.set(from); node.setCoords(); hook(engine);
    path.forEach((at, i) => {
      node.set(at); node.setCoords();
      const t = performance.now();
      hook(engine);
      best[i] = Math.min(best[i], performance.now() - t);
    });
  }
  return best;
}

const NODES = 200;
const CONNECTORS = 300;
const ATTACHED = 20;
const MOVES = 120;
const CENTRE = 5 * 20 + 10;

/** 200 nodes on a 20 × 10 grid; connectors between neighbours, 20 of them from node 0. */
function build(engine: CanvasEngine, withConnectors: boolean): NodeGroup {
  const nodes: NodeGroup[] = [];
  for (let i = 0; i < NODES; i += 1) {
    const col = i % 20; const row = Math.floor(i / 20);
    nodes.push(createNode('rectangle', { left: 40 + col * 260, top: 40 + row * 160, width: 164, height: 64 }, defaultNodeStyle('rectangle'), `Step ${i}`));
  }
  engine.canvas.add(...nodes);
  if (withConnectors) {
    const index = indexNodes(engine.canvas.getObjects());
    const join = (a: NodeGroup, b: NodeGroup, from: Anchor, to: Anchor): FabricObject => {
      const p = anchorPoint(index.byId.get(a.driftpadId)!, from); const q = anchorPoint(index.byId.get(b.driftpadId)!, to);
      return createConnector({ ...p, nodeId: a.driftpadId, anchor: from }, { ...q, nodeId: b.driftpadId, anchor: to },
        { arrow: true, color: '#3f474d', width: 1.5 }, index);
    };
    const connectors: FabricObject[] = [];
    // The dragged node in the middle of the grid, joined to its neighbours up to two cells away.
    const hub = nodes[CENTRE];
    const around: NodeGroup[] = [];
    for (let dr = -2; dr <= 2; dr += 1) for (let dc = -2; dc <= 2; dc += 1) if (dr || dc) around.push(nodes[CENTRE + dr * 20 + dc]);
    for (let k = 0; k < ATTACHED; k += 1) connectors.push(join(hub, around[k], (k % 4) as Anchor, ((k + 2) % 4) as Anchor));
    for (let i = 1; connectors.length < CONNECTORS; i += 1) {
      const a = nodes[i % NODES]; const b = nodes[(i + (i % 3 === 0 ? 20 : 1)) % NODES];
      connectors.push(join(a, b, i % 3 === 0 ? 2 : 1, i % 3 === 0 ? 0 : 3));
    }
    engine.canvas.add(...connectors);
  }
  // No commit: the drawing is only serialised and loaded. (In the application a commit would
  // re-anchor with the page's own diagram code, which does not know this bundle's objects.)
  return nodes[CENTRE];
}

const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));

async function drag(engine: CanvasEngine, node: NodeGroup, afterMove = () => {}): Promise<number[]> {
  const c = node.getCenterPoint();
  const upper = engine.canvas.upperCanvasEl;
  const r = upper.getBoundingClientRect();
  // The node a little left of the middle of the canvas at half size.
  const view = { zoom: 0.5, x: r.width * 0.4 - c.x * 0.5, y: r.height / 2 - c.y * 0.5 };
  engine.setView(view);
  engine.canvas.discardActiveObject();
  await frame();
  const start = { x: r.left + c.x * 0.5 + view.x, y: r.top + c.y * 0.5 + view.y };
  const fire = (type: string, x: number, y: number) => upper.dispatchEvent(new PointerEvent(type, {
    pointerId: 1, pointerType: 'mouse', isPrimary: true, button: type === 'pointermove' ? -1 : 0,
    buttons: type === 'pointerup' ? 0 : 1, clientX: x, clientY: y, bubbles: true, cancelable: true,
  }));
  let pressed: string | undefined;
  const offDown = engine.canvas.on('mouse:down', ({ target }) => { pressed ??= target?.type; });
  fire('pointerdown', start.x, start.y);
  const times: number[] = [];
  for (let i = 1; i <= MOVES; i += 1) {
    const x = start.x + i * 2; const y = start.y + Math.sin(i / 9) * 40;
    const t0 = performance.now();
    fire('pointermove', x, y);
    times.push(performance.now() - t0);
    afterMove();
    await frame();
  }
  fire('pointerup', start.x + MOVES * 2, start.y);
  offDown();
  if (Math.abs(node.getCenterPoint().x - c.x) < MOVES) {
    throw new Error(`the drag did not move the node (the press went to ${pressed ?? 'nothing'})`);
  }
  return times;
}

/** The loaded copy of a node, by title: the application may give loaded objects new identities. */
function loadedNode(engine: CanvasEngine, built: NodeGroup): NodeGroup {
  const title = nodeTitle(built);
  const found = engine.canvas.getObjects().find((o) => (o as Partial<NodeGroup>).driftpadNode
    && (o as NodeGroup).getObjects()[1]?.get('text') === title) as NodeGroup | undefined;
  if (!found) {
    const o = engine.canvas.getObjects()[0] as NodeGroup | undefined;
    throw new Error(`the node "${title}" is not in the loaded drawing: ${engine.canvas.getObjects().length} objects, first ${o?.type} ${o?.driftpadNode} ${JSON.stringify(o?.getObjects?.()[1]?.get('text'))}`);
  }
  return found;
}

export async function run(editor?: CanvasEngine): Promise<RoutingFigures> {
  // In the application this bundle's copy of the canvas library makes the objects, and the
  // page's engine serialises them: this copy must write the drawing's own fields too.
  registerDocumentFormat();
  const engine = editor ?? bareEngine('left:0;top:0;width:1280px;height:720px', true);
  // The editor starts with the pen; the drag is the select tool's.
  engine.setTool('select');
  engine.canvas.remove(...engine.canvas.getObjects());
  // The floor: nodes only, loaded the same way.
  const plain = build(engine, false);
  await engine.replaceDocument(JSON.parse(JSON.stringify(engine.documentSnapshot())));
  const floorMs = await drag(engine, loadedNode(engine, plain));
  engine.canvas.remove(...engine.canvas.getObjects());

  const dragged = build(engine, true);
  const doc = JSON.parse(JSON.stringify(engine.documentSnapshot()));
  // The engine's own hook, so the application measures its own code (a bundle's copy of the
  // canvas library would not recognise the application's objects). Loaded connectors have no
  // remembered routes, so the first pass of a load routes every one of them.
  const hook = engine.hooks.reanchorConnectors!;
  let reanchorMs = -1;
  engine.hooks.reanchorConnectors = (e) => { const t = performance.now(); hook(e); if (reanchorMs < 0) reanchorMs = performance.now() - t; };
  let t0 = performance.now();
  await engine.replaceDocument(doc);
  const loadMs = performance.now() - t0;
  engine.hooks.reanchorConnectors = hook;
  // A pass where nothing moved: only the checks of the route inputs.
  t0 = performance.now();
  for (let i = 0; i < 100; i += 1) hook(engine);
  const idlePassMs = (performance.now() - t0) / 100;
  const loaded = loadedNode(engine, dragged);
  let spent = 0;
  engine.hooks.reanchorConnectors = (e) => { const t = performance.now(); hook(e); spent += performance.now() - t; };
  const shares: number[] = [];
  const from = { left: loaded.left, top: loaded.top };
  const path: { left: number; top: number }[] = [];
  const moveMs = await drag(engine, loaded, () => { shares.push(spent); spent = 0; path.push({ left: loaded.left, top: loaded.top }); });
  engine.hooks.reanchorConnectors = hook;
  const replayBestMs = replay(engine, loaded, from, path);
  engine.canvas.remove(...engine.canvas.getObjects());
  engine.commit();
  return { nodes: NODES, connectors: CONNECTORS, attached: ATTACHED, moveMs, reanchorShareMs: shares, floorMs, reanchorMs, idlePassMs, loadMs, replayBestMs };
}
