import { formatDuration, type Recording } from './recorder';

// Short Markdown minutes of a presentation: when and how long, what the
// canvas says, its flowchart as a mermaid block, and the audience's comments.

/** The properties of a top-level canvas object that the minutes read. */
export interface OutlineObject {
  id?: unknown;
  text?: unknown;
  flowRole?: unknown;
  flowTitle?: unknown;
  flowFrom?: unknown;
  flowTo?: unknown;
}

const oneLine = (text: string) => text.replace(/\r\n|[\r\n]/g, ' ');
const isBlank = (v: unknown): boolean => typeof v !== 'string' || v.trim() === '';

interface Outline {
  texts: string[];
  nodes: { id: string; text: string }[];
  connections: { text: string; from?: string; to?: string }[];
}

function outline(objects: readonly OutlineObject[]): Outline {
  const result: Outline = { texts: [], nodes: [], connections: [] };
  for (const o of objects) {
    if (o.flowRole === 'node' && !isBlank(o.flowTitle)) {
      result.nodes.push({ id: String(o.id), text: (o.flowTitle as string).trim() });
    } else if (o.flowRole === 'connection') {
      result.connections.push({
        text: typeof o.flowTitle === 'string' ? o.flowTitle : '',
        from: typeof o.flowFrom === 'string' ? o.flowFrom : undefined,
        to: typeof o.flowTo === 'string' ? o.flowTo : undefined,
      });
    } else if (!isBlank(o.text)) {
      result.texts.push((o.text as string).trim());
    }
  }
  return result;
}

function flowchartLines({ nodes, connections }: Outline): string[] {
  if (connections.length === 0 || nodes.length === 0) return [];
  const keys = new Map<string, string>();
  nodes.forEach((node, i) => {
    if (!keys.has(node.id)) keys.set(node.id, `N${i + 1}["${node.text.replace(/"/g, ' ').replace(/\r\n|[\r\n]/g, ' ').trim()}"]`);
  });
  const lines: string[] = [];
  for (const c of connections) {
    const from = c.from === undefined ? undefined : keys.get(c.from);
    const to = c.to === undefined ? undefined : keys.get(c.to);
    if (!from || !to) continue;
    const label = c.text.trim() ? `|${c.text.replace(/\|/g, ' ').replace(/\r\n|[\r\n]/g, ' ').trim()}|` : '';
    lines.push(`  ${from} -->${label} ${to}`);
  }
  return lines;
}

export function buildMinutes(recording: Recording, objects: readonly OutlineObject[], includeComments: boolean,
  formatTime: (ms: number) => string = (ms) => new Date(ms).toLocaleString()): string {
  const lines = [
    `# ${recording.title} — 演示纪要`,
    '',
    `- **开始时间**：${formatTime(recording.startedAt)}`,
    `- **演示时长**：${formatDuration(recording.durationMs)}`,
    `- **演示模式**：${recording.mode}`,
    '',
  ];
  const found = outline(objects);
  if (found.texts.length > 0 || found.nodes.length > 0) {
    lines.push('## 画布内容摘要', '');
    for (const text of found.texts) lines.push(`- ${oneLine(text)}`);
    for (const node of found.nodes) lines.push(`- **[节点]** ${oneLine(node.text)}`);
    lines.push('');
  }
  const flow = flowchartLines(found);
  if (flow.length > 0) lines.push('## 流程图结构', '', '```mermaid', 'flowchart TD', ...flow, '```', '');
  if (includeComments && recording.comments.length > 0) {
    lines.push('## 观众评论与弹幕记录', '');
    for (const c of recording.comments) {
      const kind = c.fromHost ? ' · 主持人' : c.danmaku ? ' · 弹幕' : '';
      lines.push(`- \`[${formatDuration(c.t)}]\` **${c.author}**${kind}：${c.text}`);
    }
    lines.push('');
  }
  return lines.join('\n');
}

/** The current UTC time as YYYYMMDDHHMM, for export file names. */
export function exportStamp(now = new Date()): string {
  return now.toISOString().replace(/[-:T]/g, '').slice(0, 12);
}
