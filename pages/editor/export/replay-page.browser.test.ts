import { afterEach, describe, expect, it } from 'vitest';
import type { Recording, RecordedComment } from '../present/recorder';
import { buildReplayHtml } from './replay-page';

// The replay page in Chromium, loaded as the exported file is: one document
// from its text, in a frame of its own.

/** A 2 × 2 JPEG of one colour, as base64 without prefix. */
function jpeg(color: string): string {
  const canvas = document.createElement('canvas');
  canvas.width = 2;
  canvas.height = 2;
  const ctx = canvas.getContext('2d')!;
  ctx.fillStyle = color;
  ctx.fillRect(0, 0, 2, 2);
  return canvas.toDataURL('image/jpeg', 0.78).split(',')[1];
}

const comment = (t: number, text: string, extra: Partial<RecordedComment> = {}): RecordedComment =>
  ({ t, author: '观众', text, danmaku: true, fromHost: false, ...extra });

function recording(extra: Partial<Recording> = {}): Recording {
  return {
    title: 'Quillmark · 演示', mode: 'lan', startedAt: Date.UTC(2026, 0, 2, 3, 4), durationMs: 10_000,
    frames: [{ t: 0, jpeg: jpeg('#ff0000') }, { t: 4000, jpeg: jpeg('#00ff00') }], comments: [], ...extra,
  };
}

let frame: HTMLIFrameElement | null = null;
afterEach(() => {
  frame?.remove();
  frame = null;
});

async function open(html: string) {
  frame = document.createElement('iframe');
  frame.style.width = '900px';
  frame.style.height = '600px';
  document.body.append(frame);
  const loaded = new Promise((resolve) => frame!.addEventListener('load', resolve, { once: true }));
  frame.srcdoc = html;
  await loaded;
  const doc = frame.contentDocument!;
  const win = frame.contentWindow! as Window & typeof globalThis;
  const $ = <T extends HTMLElement>(id: string) => doc.getElementById(id) as T;
  const seek = (t: number) => {
    $<HTMLInputElement>('seek').value = String(t);
    $('seek').dispatchEvent(new win.Event('input'));
  };
  const flying = () => [...doc.querySelectorAll<HTMLElement>('#dm .dm')].map((e) => ({ text: e.textContent, top: e.style.top }));
  return { doc, win, $, seek, flying };
}

const until = async (check: () => boolean, what: string, ms = 5000) => {
  const end = performance.now() + ms;
  while (!check()) {
    if (performance.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 20));
  }
};

describe('buildReplayHtml', () => {
  it('keeps a title with a closing script tag, markup in comments and quotes as text', async () => {
    const title = 'Plan </script><script>window.hacked=1</script> & "Q1"';
    const html = buildReplayHtml(recording({ title, comments: [comment(100, '<img src=x onerror="window.hacked=2">', { author: '<i>Li</i>' })] }), true);
    const { doc, win, $ } = await open(html);
    expect((win as unknown as { hacked?: number }).hacked).toBeUndefined();
    expect(doc.title).toBe(`${title} · 演示回放`);
    expect(doc.querySelector('header strong')!.textContent).toBe(`${title} · 演示回放`);
    expect(doc.querySelectorAll('script')).toHaveLength(1);
    expect(doc.querySelector('#clist img, #clist i')).toBeNull();
    expect($('clist').textContent).toContain('<img src=x onerror="window.hacked=2">');
    expect($('clist').textContent).toContain('<i>Li</i>');
  });

  it('without comments hides the side panel and has no comment toggle; the first frame shows at once', async () => {
    for (const html of [buildReplayHtml(recording(), true), buildReplayHtml(recording({ comments: [comment(1, 'x')] }), false)]) {
      const { doc, $ } = await open(html);
      expect(doc.querySelector('aside')!.hidden).toBe(true);
      expect($('dmToggle')).toBeNull();
      expect(doc.body.innerHTML).not.toContain('"text":"x"');
      await until(() => $<HTMLImageElement>('frame').naturalWidth === 2, 'the first frame');
      expect($('time').textContent).toBe('00:00 / 00:10');
      frame!.remove();
    }
  });

  it('a 75-minute recording reads 75:00; seeking shows the frame at that time', async () => {
    const { $, seek } = await open(buildReplayHtml(recording({ durationMs: 75 * 60_000 }), false));
    expect($('time').textContent).toBe('00:00 / 75:00');
    expect($<HTMLInputElement>('seek').max).toBe(String(75 * 60_000));
    const first = $<HTMLImageElement>('frame').src;
    seek(4500);
    expect($('time').textContent).toBe('00:04 / 75:00');
    expect($<HTMLImageElement>('frame').src).not.toBe(first);
    seek(3999);
    expect($<HTMLImageElement>('frame').src).toBe(first);
  });

  it('seeking never flies comments; the list jumps and flies exactly the clicked one; the toggle clears and stops flying', async () => {
    const comments = [comment(1000, 'one'), comment(2000, 'two'), comment(3000, 'quiet', { danmaku: false }), comment(5000, 'five', { author: '主持人', fromHost: true })];
    const { doc, $, seek, flying } = await open(buildReplayHtml(recording({ comments }), true));
    seek(6000);
    expect(flying()).toEqual([]);
    seek(500);
    expect(flying()).toEqual([]);
    expect(doc.querySelector('.citem.current')).toBeNull();
    doc.querySelectorAll<HTMLElement>('.citem')[1].click();
    expect(flying().map((f) => f.text)).toEqual(['观众: two']);
    expect(doc.querySelector('.citem.current')!.textContent).toContain('two');
    doc.querySelectorAll<HTMLElement>('.citem')[3].click();
    expect(flying().map((f) => f.text)).toEqual(['主持人: five']);
    expect(doc.querySelector('#dm .dm.host')).not.toBeNull();
    $('dmToggle').click();
    expect($('dmToggle').textContent).toBe('弹幕: 关');
    expect(flying()).toEqual([]);
    doc.querySelectorAll<HTMLElement>('.citem')[0].click();
    expect(flying()).toEqual([]);
  });

  it('seven danmaku due at once: the seventh flies in the first lane again; play runs to the end and replays from 0 without the old ones', async () => {
    const burst = Array.from({ length: 7 }, (_, i) => comment(100, `c${i + 1}`));
    const { $, flying } = await open(buildReplayHtml(recording({ durationMs: 1000, comments: burst }), true));
    $('speed').click();
    $('speed').click();
    expect($('speed').textContent).toBe('2x');
    $('play').click();
    expect($('play').textContent).toBe('暂停');
    await until(() => flying().length === 7, 'seven comments');
    expect(flying().map((f) => f.top)).toEqual(['8px', '42px', '76px', '110px', '144px', '178px', '8px']);
    await until(() => $('play').textContent === '重播', 'the end');
    expect($('time').textContent).toBe('00:01 / 00:01');
    $('play').click();
    expect(flying()).toEqual([]);
    expect($('time').textContent).toBe('00:00 / 00:01');
    $('speed').click();
    expect($('speed').textContent).toBe('1x');
  });
});
