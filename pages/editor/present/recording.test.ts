import { describe, expect, it } from 'vitest';
import { buildMinutes, exportStamp } from './minutes';
import { PresentationRecorder, formatDuration, type Recording } from './recorder';

describe('PresentationRecorder', () => {
  const clock = () => {
    const c = { now: 1_000_000 };
    return { c, recorder: new PresentationRecorder(() => c.now) };
  };

  it('takes at most one snapshot per 400 ms, skips unchanged or empty ones, and calls the producer only when due', () => {
    const { c, recorder } = clock();
    recorder.start('  ', 'lan');
    let produced = 0;
    const producer = (jpeg: string) => () => { produced += 1; return jpeg; };
    recorder.recordFrame(producer('a'));
    c.now += 399;
    recorder.recordFrame(producer('b'));
    expect(produced).toBe(1);
    c.now += 1;
    recorder.recordFrame(producer('a'));
    c.now += 400;
    recorder.recordFrame(producer(''));
    c.now += 400;
    recorder.recordFrame('c');
    recorder.recordFrame('c', true);
    const done = recorder.finish()!;
    expect(done.title).toBe('Quillmark 演示');
    expect(done.frames.map((f) => [f.t, f.jpeg])).toEqual([[0, 'a'], [1200, 'c'], [1200, 'c']]);
    expect(recorder.finish()).toBeNull();
  });

  it('the 451st frame thins the older half: 113 of the first 225 and all 226 newer ones remain', () => {
    const { c, recorder } = clock();
    recorder.start('t', 'local');
    for (let i = 0; i < 451; i++) {
      recorder.recordFrame(`f${i}`);
      c.now += 400;
    }
    const { frames } = recorder.finish()!;
    expect(frames).toHaveLength(339);
    expect(frames.slice(0, 3).map((f) => f.jpeg)).toEqual(['f0', 'f2', 'f4']);
    expect(frames[112].jpeg).toBe('f224');
    expect(frames[113].jpeg).toBe('f225');
    expect(frames.at(-1)!.jpeg).toBe('f450');
  });

  it('records comments relative to the start; the duration covers the last frame and comment; nothing recorded gives nothing', () => {
    const { c, recorder } = clock();
    recorder.start('t', 'lan');
    recorder.recordComment({ ts: c.now - 5000, author: 'a', text: 'early', danmaku: true, fromHost: false });
    recorder.recordComment({ ts: c.now + 70_000, author: 'b', text: 'late', danmaku: false, fromHost: true });
    c.now += 2000;
    const done = recorder.finish()!;
    expect(done.comments.map((x) => x.t)).toEqual([0, 70_000]);
    expect(done.durationMs).toBe(70_000);
    recorder.start('t', 'lan');
    expect(recorder.finish()).toBeNull();
  });
});

describe('minutes', () => {
  const recording: Recording = {
    title: 'Quillmark · Presentation', mode: 'lan', startedAt: 0, durationMs: 75 * 60_000 + 5_000, frames: [],
    comments: [
      { t: 61_000, author: 'Ada', text: 'nice', danmaku: true, fromHost: false },
      { t: 62_000, author: '主持人', text: 'thanks', danmaku: true, fromHost: true },
      { t: 63_000, author: 'Li', text: 'quiet', danmaku: false, fromHost: false },
    ],
  };
  const objects = [
    { id: 'n1', flowRole: 'node', flowTitle: ' Start\nhere ' },
    { id: 'n2', flowRole: 'node', flowTitle: 'Say "done"' },
    { id: 'n3', flowRole: 'node', flowTitle: '   ' },
    { id: 'c1', flowRole: 'connection', flowTitle: 'yes | go', flowFrom: 'n1', flowTo: 'n2' },
    { id: 'c2', flowRole: 'connection', flowFrom: 'n2', flowTo: 'missing' },
    { id: 't1', text: ' Agenda\nitem ' },
    { id: 't2', text: '  ' },
    { id: 'r1' },
  ];

  it('writes the header, the outline, the mermaid flowchart and the comments', () => {
    const text = buildMinutes(recording, objects, true, () => 'START');
    expect(text).toBe([
      '# Quillmark · Presentation — 演示纪要',
      '',
      '- **开始时间**：START',
      '- **演示时长**：75:05',
      '- **演示模式**：lan',
      '',
      '## 画布内容摘要',
      '',
      '- Agenda item',
      '- **[节点]** Start here',
      '- **[节点]** Say "done"',
      '',
      '## 流程图结构',
      '',
      '```mermaid',
      'flowchart TD',
      '  N1["Start here"] -->|yes   go| N2["Say  done"]',
      '```',
      '',
      '## 观众评论与弹幕记录',
      '',
      '- `[01:01]` **Ada** · 弹幕：nice',
      '- `[01:02]` **主持人** · 主持人：thanks',
      '- `[01:03]` **Li**：quiet',
      '',
    ].join('\n'));
  });

  it('leaves out the comments when unticked, and the sections that have nothing', () => {
    const text = buildMinutes(recording, [{ id: 'c', flowRole: 'connection', flowFrom: 'a', flowTo: 'b' }], false, () => 'S');
    expect(text).not.toContain('##');
    expect(text.split('\n')).toHaveLength(6);
  });

  it('formats durations and export stamps', () => {
    expect([0, 999, 61_000, 75 * 60_000, 100 * 60_000 + 59_999].map(formatDuration)).toEqual(['00:00', '00:00', '01:01', '75:00', '100:59']);
    expect(exportStamp(new Date(Date.UTC(2026, 11, 14, 21, 5, 59)))).toBe('202612142105');
  });
});
