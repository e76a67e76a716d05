import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { FabricObject } from 'fabric';
import { mountHarness, settle, type Harness } from '../../test-support/engine-harness';
import { driftpadFields } from '../document/properties';
import { addMindTopic, addNextFlowStep, placeMindRoot, setShapeTitle } from './index';
import { createConnector, indexNodes } from './connectors';
import { reanchorAll } from './reanchor-pass';
import { anchorPoint, grow, segmentCrosses, type Anchor } from './routing';
import { isConnector, isConnectorLabel, isMindTopic, isNode, nodeTitle, sceneBox, type Connector, type NodeGroup } from './model';
import { createNode, defaultNodeStyle } from './nodes';

let h: Harness;
beforeEach(() => { h = mountHarness('select'); });
afterEach(() => h.dispose());

const objects = () => h.engine.canvas.getObjects();
const nodes = () => objects().filter(isNode) as NodeGroup[];
const connectors = () => objects().filter(isConnector) as Connector[];

function addRect(left: number, top: number, title = ''): NodeGroup {
  const node = createNode('rectangle', { left, top, width: 164, height: 64 }, defaultNodeStyle('rectangle'), title);
  h.engine.canvas.add(node);
  h.engine.commit();
  return node;
}

describe('node tools', () => {
  it('a click with the decision tool makes a 156 × 100 decision there and asks for its title; a thin drag makes nothing', async () => {
    const asked: unknown[] = [];
    const listen = (e: Event) => asked.push((e as CustomEvent).detail);
    window.addEventListener('driftpad:flow-title', listen);
    h.engine.setTool('flow-diamond');
    h.drag([[300, 200], [301, 201]]);
    window.removeEventListener('driftpad:flow-title', listen);
    expect(nodes()).toHaveLength(1);
    const [node] = nodes();
    expect(node.driftpadNode).toBe('diamond');
    const box = sceneBox(node.getObjects()[0]);
    expect(box.right - box.left).toBeCloseTo(156 + 1.5, 0);
    expect(node.getCenterPoint().x).toBeCloseTo(300, 0);
    expect(asked).toEqual([node]);
    expect(h.engine.tool).toBe('select');

    h.engine.setTool('flow-rectangle');
    h.drag([[500, 100], [510, 140], [520, 200]]);
    expect(nodes()).toHaveLength(1);
  });
});

describe('node labels', () => {
  it.each([
    ['words that fit break between words', 'Review the progress so far', 150, false, true],
    ['a word wider than the label breaks inside it', 'Internationalisation', 90, true, false],
    ['a title without spaces breaks between characters', '每周回顾进度和下一步计划以及风险', 150, true, false],
  ] as const)('%s', (_case, title, width, split, wholeWords) => {
    const node = createNode('rectangle', { left: 0, top: 0, width, height: 58 }, defaultNodeStyle('rectangle'), title);
    const label = node.getObjects()[1] as unknown as { splitByGrapheme: boolean; width: number; textLines: string[] };
    expect(label.splitByGrapheme).toBe(split);
    expect(label.width).toBeLessThanOrEqual(width * 0.82 + 0.5);
    expect(label.textLines.length).toBeGreaterThan(1);
    if (wholeWords) expect(label.textLines.join(' ')).toBe(title);
  });
});

describe('connectors', () => {
  it('binds a drawn arrow to the nodes it starts and ends on, follows them, and frees the end when a node is deleted', async () => {
    const a = addRect(50, 100);
    const b = addRect(400, 100);
    h.engine.setTool('arrow');
    h.drag([[214, 132], [300, 132], [402, 133]]);
    expect(connectors()).toHaveLength(1);
    const c = connectors()[0];
    expect(c.driftpadConnection.start).toMatchObject({ nodeId: a.driftpadId, anchor: 1, x: 214, y: 132 });
    expect(c.driftpadConnection.end).toMatchObject({ nodeId: b.driftpadId, anchor: 3, x: 400, y: 132 });
    expect(c.lockMovementX && c.lockMovementY).toBe(true);
    expect(h.engine.selectedObjects()).toEqual([c]);
    // Nothing moved: nothing is routed again.
    const route = c.driftpadConnection.route;
    h.engine.hooks.reanchorConnectors!(h.engine);
    expect(c.driftpadConnection.route).toBe(route);

    // Move b down: the end follows and the route bends.
    h.engine.snapshot();
    b.set({ top: b.top + 150 });
    b.setCoords();
    h.engine.commit();
    expect(c.driftpadConnection.end).toMatchObject({ x: 400, y: 282 });
    expect(c.driftpadConnection.route!.length).toBeGreaterThan(2);

    // Deleting a frees the start where it was.
    h.engine.select([a]);
    h.engine.delete();
    expect(c.driftpadConnection.start.nodeId).toBeUndefined();
    expect(c.driftpadConnection.start).toMatchObject({ x: 214, y: 132 });
    expect(c.lockMovementX).toBe(true);
    h.engine.select([b]);
    h.engine.delete();
    expect(c.driftpadConnection.end.nodeId).toBeUndefined();
    expect(c.lockMovementX).toBe(false);
  });

  it('a free line moves both ends when dragged; a drag under 3 units leaves nothing', () => {
    h.engine.setTool('line');
    h.drag([[100, 100], [101, 101]]);
    expect(connectors()).toHaveLength(0);
    h.engine.setTool('line');
    h.drag([[100, 100], [200, 150]]);
    const c = connectors()[0];
    expect(c.driftpadConnection.arrow).toBe(false);
    h.drag([[150, 125], [200, 125], [250, 175]]);
    expect(c.driftpadConnection.start).toEqual({ x: 200, y: 150 });
    expect(c.driftpadConnection.end).toEqual({ x: 300, y: 200 });
  });

  it('shows a title as a label at half the route, directly above its connector, and drops it when blank', () => {
    addRect(50, 100);
    addRect(400, 100);
    h.engine.setTool('arrow');
    h.drag([[214, 132], [402, 133]]);
    const c = connectors()[0];
    expect(setShapeTitle(h.engine, 'Yes')).toBe(true);
    const label = objects().find(isConnectorLabel)!;
    expect(objects().indexOf(label)).toBe(objects().indexOf(c) + 1);
    expect(label.getCenterPoint().x).toBeCloseTo(307, 3);
    expect((label as unknown as { text: string }).text).toBe('Yes');
    expect(setShapeTitle(h.engine, 'Yes')).toBe(false);
    setShapeTitle(h.engine, '  ', true, c);
    expect(objects().some(isConnectorLabel)).toBe(false);
  });
});

describe('re-anchoring', () => {
  function scene() {
    const a = addRect(0, 0); const b = addRect(500, 0);
    const c = addRect(0, 1000); const d = addRect(500, 1000);
    const far = addRect(3000, 3000);
    const index = indexNodes(objects());
    const join = (from: NodeGroup, to: NodeGroup, fa: Anchor, ta: Anchor) => createConnector(
      { ...anchorPoint(index.byId.get(from.driftpadId)!, fa), nodeId: from.driftpadId, anchor: fa },
      { ...anchorPoint(index.byId.get(to.driftpadId)!, ta), nodeId: to.driftpadId, anchor: ta },
      { arrow: true, color: '#3f474d', width: 1.5 }, index);
    const ab = join(a, b, 1, 3); const cd = join(c, d, 1, 3);
    const free = createConnector({ x: 2000, y: 0 }, { x: 2200, y: 100 }, { arrow: false, color: '#000', width: 2 }, index);
    h.engine.canvas.add(ab, cd, free);
    h.engine.commit();
    reanchorAll(h.engine);
    return { a, b, c, d, far, ab, cd, free };
  }
  type Scene = ReturnType<typeof scene>;
  const move = (o: FabricObject, dx: number, dy: number) => { o.set({ left: o.left + dx, top: o.top + dy }); o.setCoords(); };

  // Each change routes again exactly the connectors it can affect; a forced pass afterwards finds nothing left to change.
  it.each<[string, (s: Scene) => void, (s: Scene) => FabricObject[]]>([
    ['nothing moved', () => {}, () => []],
    ['an unrelated node far away moved', (s) => move(s.far, 300, 0), () => []],
    ['a bound end moved', (s) => move(s.b, 0, 40), (s) => [s.ab]],
    ['a node moved into the path', (s) => move(s.far, -2700, -3000), (s) => [s.ab]],
    // A straight route depends only on what lies across it.
    ['a node moved beside a straight route', (s) => move(s.far, -2750, -2900), () => []],
    // Only the selection's own transform changes while it is dragged.
    ['two nodes moved together in a selection', (s) => {
      h.engine.select([s.c, s.d]);
      expect(reanchorAll(h.engine).size).toBe(0);
      move(h.engine.canvas.getActiveObject()!, 0, 200);
    }, (s) => [s.cd]],
    ['a bound node hidden', (s) => { s.b.visible = false; }, (s) => [s.ab]],
    ['a free line dragged', (s) => move(s.free, 50, 50), (s) => [s.free]],
    ['the width changed', (s) => { s.free.set({ strokeWidth: 6 }); }, (s) => [s.free]],
  ])('%s', (_name, change, expected) => {
    const s = scene();
    change(s);
    const rerouted = reanchorAll(h.engine);
    expect([...rerouted].map((c) => c.driftpadId).sort()).toEqual(expected(s).map((c) => driftpadFields(c).driftpadId).sort());
    const routes = connectors().map((c) => JSON.stringify([c.driftpadConnection.start, c.driftpadConnection.end, c.driftpadConnection.route]));
    reanchorAll(h.engine, true);
    expect(connectors().map((c) => JSON.stringify([c.driftpadConnection.start, c.driftpadConnection.end, c.driftpadConnection.route]))).toEqual(routes);
    if (_name === 'a node moved into the path') {
      const box = grow(sceneBox(s.far), 14);
      const pts = s.ab.driftpadConnection.route!;
      expect(pts.some((p, i) => i > 0 && segmentCrosses(pts[i - 1], p, box))).toBe(false);
    }
  });

  it('after any series of moves, routing every connector again changes nothing', () => {
    // A dense grid: joins two cells away must search round the nodes between.
    const grid: NodeGroup[] = [];
    for (let r = 0; r < 4; r += 1) for (let c = 0; c < 5; c += 1) grid.push(addRect(c * 260, r * 160));
    const index = indexNodes(objects());
    const join = (from: number, to: number, fa: Anchor, ta: Anchor) => createConnector(
      { ...anchorPoint(index.byId.get(grid[from].driftpadId)!, fa), nodeId: grid[from].driftpadId, anchor: fa },
      { ...anchorPoint(index.byId.get(grid[to].driftpadId)!, ta), nodeId: grid[to].driftpadId, anchor: ta },
      { arrow: true, color: '#3f474d', width: 1.5 }, index);
    // From the middle to every cell, each anchor in turn; and some neighbours.
    for (let i = 0; i < grid.length; i += 1) if (i !== 7) h.engine.canvas.add(join(7, i, (i % 4) as Anchor, ((i + 2) % 4) as Anchor));
    h.engine.canvas.add(join(0, 1, 1, 3), join(1, 6, 2, 0), join(13, 18, 2, 0), join(10, 14, 1, 3));
    h.engine.commit();
    const routes = () => connectors().map((c) => JSON.stringify([c.driftpadConnection.start, c.driftpadConnection.end, c.driftpadConnection.route]));
    let seed = 7;
    const random = () => { seed = (Math.imul(seed, 1103515245) + 12345) & 0x7fffffff; return seed / 0x7fffffff; };
    for (let step = 0; step < 80; step += 1) {
      const node = grid[step % 3 === 0 ? 7 : Math.floor(random() * grid.length)];
      move(node, Math.round((random() - 0.5) * 400), Math.round((random() - 0.5) * 300));
      reanchorAll(h.engine);
      const incremental = routes();
      reanchorAll(h.engine, true);
      expect(routes(), `after move ${step}`).toEqual(incremental);
    }
  });
});

describe('next step', () => {
  it('places the new node 64 beyond an object blocking the band, joined by an arrow; a decision labels its yes branch', () => {
    const source = createNode('diamond', { left: 0, top: 0, width: 156, height: 100 }, defaultNodeStyle('diamond'));
    h.engine.canvas.add(source);
    const blocker = addRect(230, 60);
    h.engine.select([source]);
    const next = addNextFlowStep(h.engine, 1)!;
    // Geometric box 64 beyond the blocker's drawn box (the outline adds half its width outside).
    expect(sceneBox(next).left + 0.75).toBeCloseTo(sceneBox(blocker).right + 64, 3);
    const arrow = connectors().find((c) => c.driftpadConnection.end.nodeId === next.driftpadId)!;
    expect(arrow.driftpadConnection).toMatchObject({ arrow: true, title: 'No', start: { nodeId: source.driftpadId, anchor: 1 } });
    h.engine.select([source]);
    const yes = addNextFlowStep(h.engine, 2)!;
    const yesArrow = connectors().find((c) => c.driftpadConnection.end.nodeId === yes.driftpadId)!;
    expect(yesArrow.driftpadConnection.title).toBe('Yes');
    // The arrows follow the paper (ink); their labels stay dark on their white background.
    expect([driftpadFields(yesArrow).driftpadColorToken, yesArrow.stroke]).toEqual(['ink', '#252c2a']);
    h.engine.setAppearance('dark');
    h.engine.commit();
    const yesLabel = objects().find((o) => driftpadFields(o).driftpadConnectionLabel === yesArrow.driftpadId)!;
    expect([yesArrow.stroke, yesLabel.fill, yesLabel.backgroundColor]).toEqual(['#f1efe9', '#252c2a', '#ffffff']);
    h.engine.setAppearance('light');
    // One undo removes the step and its arrow.
    const before = objects().length;
    return h.engine.undo().then(() => expect(h.engine.canvas.getObjects().length).toBe(before - 3));
  });
});

describe('mind maps', () => {
  function tree() {
    const root = placeMindRoot(h.engine, { x: 100, y: 300 });
    const a = addMindTopic(h.engine, 'child')!;
    const a1 = addMindTopic(h.engine, 'child')!;
    addMindTopic(h.engine, 'sibling');
    h.engine.select([a]);
    const b = addMindTopic(h.engine, 'sibling')!;
    h.engine.select([root]);
    const c = addMindTopic(h.engine, 'child')!;
    return { root, a, a1, b, c };
  }

  it('lays children out 72 right of their parent, in order, with branches', () => {
    const { root, a, b, c } = tree();
    const rb = sceneBox(root);
    for (const n of [a, b, c]) expect(sceneBox(n).left).toBeCloseTo(rb.right + 72, 3);
    expect(sceneBox(a).top).toBeLessThan(sceneBox(b).top);
    expect(sceneBox(b).top).toBeLessThan(sceneBox(c).top);
    expect(connectors().filter((x) => x.driftpadConnection.mindBranch)).toHaveLength(5);
    expect(nodeTitle(root)).toBe('Central topic');
  });

  it('deleting the middle topic removes its subtree and incoming branch and re-lays out the siblings', () => {
    const { root, a, b, c } = tree();
    const before = sceneBox(b).top;
    h.engine.select([a]);
    h.engine.delete();
    const left = objects().filter(isMindTopic) as NodeGroup[];
    expect(left.map((n) => n.driftpadId).sort()).toEqual([root, b, c].map((n) => n.driftpadId).sort());
    expect(connectors().filter((x) => x.driftpadConnection.mindBranch)).toHaveLength(2);
    expect(sceneBox(b).top).not.toBeCloseTo(before, 1);
    expect(driftpadFields(b).driftpadMindTopic!.order).toBe(0);
    const rc = root.getCenterPoint().y;
    expect((sceneBox(b).top + sceneBox(c).bottom) / 2).toBeCloseTo(rc, 3);
  });

  it('copies a topic with its subtree; copies keep bindings only between copied nodes', async () => {
    const { a } = tree();
    h.engine.select([a]);
    h.engine.copy();
    await h.engine.paste();
    const pasted = h.engine.selectedObjects();
    expect(pasted.filter(isMindTopic)).toHaveLength(3);
    const branches = pasted.filter(isConnector) as Connector[];
    expect(branches).toHaveLength(2);
    const ids = new Set(pasted.map((o) => driftpadFields(o).driftpadId));
    for (const br of branches) {
      expect(ids.has(br.driftpadConnection.start.nodeId!)).toBe(true);
      expect(ids.has(br.driftpadConnection.end.nodeId!)).toBe(true);
    }
    const top = pasted.filter(isMindTopic).find((n) => !ids.has(driftpadFields(n).driftpadMindTopic!.parentId ?? ''))!;
    expect(driftpadFields(top).driftpadMindTopic!.parentId).toBeNull();
  });
});

describe('documents', () => {
  it('opens a file with a dangling connector and a cycle of parents, and keeps them on save', async () => {
    const id = (n: number) => `00000000-0000-4000-8000-00000000000${n}`;
    const body = { type: 'Rect', left: 0, top: 0, width: 100, height: 50, originX: 'left', originY: 'top' };
    const topic = (n: number, parent: number) => ({
      type: 'Group', driftpadId: id(n), driftpadKind: 'shape', driftpadNode: 'rectangle', driftpadMindTopic: { parentId: id(parent), order: 0 },
      left: 300 + n * 200, top: 300, objects: [{ ...body, left: -50, top: -25 }, { type: 'Textbox', text: `T${n}`, width: 80 }],
    });
    const doc = {
      version: 4, json: { objects: [
        { type: 'Group', driftpadId: id(1), driftpadKind: 'shape', driftpadNode: 'rectangle', left: 100, top: 100, objects: [{ ...body, left: -50, top: -25 }, { type: 'Textbox', text: 'A', width: 80 }] },
        topic(2, 3), topic(3, 2),
        { type: 'Path', path: [['M', 0, 0], ['L', 100, 0]], driftpadId: id(4), driftpadConnection: { start: { x: 0, y: 0, nodeId: id(9), anchor: 1 }, end: { x: 100, y: 0 }, arrow: true, title: 'Go' } },
      ] },
    };
    await h.engine.replaceDocument(doc);
    await settle();
    const saved = h.engine.serializeCanvas().objects;
    expect(saved.filter((r) => r.type === 'Group')).toHaveLength(3);
    const connector = saved.find((r) => r.driftpadConnection) as { driftpadConnection: Record<string, Record<string, unknown>> };
    expect(connector.driftpadConnection.start.nodeId).toBeUndefined();
    expect(saved.some((r) => r.driftpadConnectionLabel === id(4))).toBe(true);
    expect(saved.filter((r) => (r as { driftpadMindTopic?: unknown }).driftpadMindTopic)).toHaveLength(2);
    // Tab and delete on a topic of the cycle neither hang nor throw.
    h.engine.select([nodes().find(isMindTopic)!]);
    expect(addMindTopic(h.engine, 'child')).not.toBeNull();
    h.engine.delete();
  });

  it('draws a node that lost its label as its body', () => {
    const node = createNode('rectangle', { left: 0, top: 0, width: 164, height: 64 }, defaultNodeStyle('rectangle'), 'x');
    node.remove(node.getObjects()[1]);
    h.engine.canvas.add(node);
    h.engine.select([node]);
    expect(() => { setShapeTitle(h.engine, 'new'); h.engine.commit(); addNextFlowStep(h.engine, 1); }).not.toThrow();
    expect(connectors()).toHaveLength(1);
  });

  it('reopening a saved flowchart shows the same routes', async () => {
    addRect(50, 100, 'Start');
    addRect(300, 300, 'End');
    h.engine.setTool('arrow');
    h.drag([[132, 164], [382, 300]]);
    const doc = h.engine.documentSnapshot();
    const route = JSON.stringify(connectors()[0].driftpadConnection.route);
    await h.engine.replaceDocument(JSON.parse(JSON.stringify(doc)));
    expect(JSON.stringify(connectors()[0].driftpadConnection.route)).toBe(route);
    expect((connectors()[0] as FabricObject).lockMovementX).toBe(true);
  });
});
