import type { FabricObject } from 'fabric';
import type { CanvasEngine } from '../engine/canvas-engine';
import type { IconName } from '../../shared/icons';
import { t } from '../../shared/i18n';
import { BRUSH_KINDS } from '../brushes';
import { driftpadFields } from '../document/properties';
import { TOOLS, elementBackground, magnetPreset, toolState } from '../tools';
import { isFlowTool } from '../tools/tool-state';
import { penLabel } from '../shell/pen-label';

export const FLOW_TOOL_LABELS: Readonly<Record<string, string>> = {
  'flow-rectangle': 'flow.rect', 'flow-diamond': 'flow.diamond', 'flow-circle': 'flow.circle',
  'flow-ellipse': 'flow.ellipse', line: 'flow.line', arrow: 'flow.arrow',
};

export interface InspectorModel {
  heading: string;
  icon: IconName;
  color: boolean;
  font: boolean;
  brush: boolean;
  width: boolean;
  fill: boolean;
  nodeText: boolean;
}

export const brushName = (kind: string): string => t(`brush.${kind}`);
const joined = (...parts: string[]) => parts.join(' · ');

function isNode(o: FabricObject): boolean { return typeof driftpadFields(o).driftpadNode === 'string'; }
function isConnector(o: FabricObject): boolean { return !!driftpadFields(o).driftpadConnection; }

function objectHeading(engine: CanvasEngine, first: FabricObject): { heading: string; icon: IconName } {
  const fields = driftpadFields(first);
  if (fields.driftpadMindTopic) return { heading: t('mind.tool'), icon: 'network' };
  if (isNode(first)) return { heading: t('flow.nodes'), icon: 'workflow' };
  if (isConnector(first)) return { heading: t('flow.connectors'), icon: 'arrow-right' };
  switch (engine.objectKind(first)) {
    case 'magnet': return { heading: joined(t('magnet.tool'), t(magnetPreset(fields.driftpadMagnet).labelKey)), icon: 'magnet' };
    case 'text': return { heading: t('tool.text'), icon: 'type' };
    case 'image': return { heading: t('ui.image'), icon: 'image' };
    case 'stroke': {
      const kind = fields.driftpadBrushKind;
      const known = typeof kind === 'string' && (BRUSH_KINDS as readonly string[]).includes(kind);
      return { heading: known ? joined(t('ui.stroke'), brushName(kind)) : t('ui.stroke'), icon: 'pen' };
    }
    default: return { heading: t('ui.shape'), icon: 'shapes' };
  }
}

function toolHeading(engine: CanvasEngine): { heading: string; icon: IconName } {
  const tool = engine.tool;
  if (tool === 'mindmap') return { heading: t('mind.tool'), icon: 'network' };
  if (tool === 'magnet') return { heading: joined(t('magnet.tool'), t(magnetPreset(toolState(engine).magnetPreset).labelKey)), icon: 'magnet' };
  if (tool === 'pen') return { heading: penLabel(engine.style.brushKind), icon: 'pen' };
  if (FLOW_TOOL_LABELS[tool]) return { heading: t(FLOW_TOOL_LABELS[tool]), icon: tool === 'arrow' || tool === 'line' ? 'arrow-right' : 'workflow' };
  const entry = TOOLS.find((e) => e.name === tool);
  return entry ? { heading: t(entry.label), icon: entry.icon } : { heading: t('tool.inspector'), icon: 'sliders' };
}

/** What the inspector shows for the current selection, or the tool when nothing is selected. */
export function inspectorModel(engine: CanvasEngine): InspectorModel {
  const selected = engine.selectedObjects();
  const first = selected[0];
  const tool = engine.tool;
  const head = selected.length > 1
    ? { heading: t('ui.objects', { count: selected.length }), icon: 'layers' as IconName }
    : first ? objectHeading(engine, first) : toolHeading(engine);
  const kind = first ? engine.objectKind(first) : null;
  const magnet = first ? kind === 'magnet' : tool === 'magnet';
  const text = first ? kind === 'text' : tool === 'text';
  return {
    ...head,
    color: !magnet,
    font: text,
    brush: !first && tool === 'pen',
    width: !text && !magnet,
    fill: elementBackground(engine) !== null,
    nodeText: first ? isNode(first) || isConnector(first) : isFlowTool(tool),
  };
}
