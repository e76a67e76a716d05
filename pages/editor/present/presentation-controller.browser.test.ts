import { describe, expect, it } from 'vitest';
import { Rect } from 'fabric';
import { editorOnFakeHost } from '../../test-support/editor-on-fake-host';
import { emitHostEvent } from '../../test-support/fake-host';
import { connectTools } from '../install-tools';
import type { PresentationController } from './presentation-controller';
import type { SceneUpdate } from '../../shared/present/scene-types';
import type { ViewerComment } from '../../shared/channel';

const page = editorOnFakeHost({ install: connectTools });
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Boots the editor with a show-capable host; `fail` makes publishes fail while set. */
async function booted() {
  const host = page.host;
  const state = { fail: null as string | null, started: 0 };
  const sent: SceneUpdate[] = [];
  Object.assign(host.handlers, {
    displays: () => [{ name: 'Desk', x: 0, y: 0 }, { name: 'Beamer', x: 1920, y: 0 }],
    start_show: ({ network }: { network: boolean }) => ({
      id: `show-${++state.started}`, invitation: network ? `http://127.0.0.1:4000/#show-${state.started}` : null, maxViewers: null, commentsEnabled: true,
    }),
    post_host_comment: () => null,
    save_export: () => true,
    stop_show: () => null,
    show_stats: () => ({ viewerCount: 0, maxViewers: null }),
    publish_audience_update: ({ update }: { update: SceneUpdate }) => {
      if (state.fail) throw new Error(state.fail);
      sent.push(update);
      return null;
    },
  });
  const editor = await page.boot();
  const controller = (window as unknown as { __quillmarkPresentation: PresentationController }).__quillmarkPresentation;
  const { engine } = editor.shell;
  const addRect = (left: number) => {
    engine.snapshot();
    engine.canvas.add(new Rect({ left, top: 10, width: 20, height: 20, fill: '#ff0000' }));
    engine.commit();
  };
  return { host, editor, controller, engine, state, sent, addRect, button: () => document.querySelector<HTMLElement>('.present-button')! };
}

describe('PresentationController', () => {
  it('starts a local show with a baseline of the drawing, then sends changes as deltas', async () => {
    const { host, controller, sent, addRect, button } = await booted();
    addRect(10);
    const status = await controller.start('local');
    expect(status).toEqual({ active: true, paused: false, mode: 'local', invitation: null });
    expect(host.callsOf('start_show')).toEqual([{ network: false, screen: null }]);
    expect(sent[0]).toMatchObject({ revision: 1, reset: true });
    expect(sent[0].order).toHaveLength(1);
    expect(button().dataset.state).toBe('live');
    addRect(60);
    await wait(80);
    expect(sent.at(-1)).toMatchObject({ reset: false });
    expect(sent.at(-1)!.order).toHaveLength(2);
    // Starting again while a show runs answers the status and starts nothing.
    expect(await controller.start('screen', 1)).toMatchObject({ mode: 'local' });
    expect(host.callsOf('start_show')).toHaveLength(1);
  });

  it('a screen show names its display', async () => {
    const { host, controller } = await booted();
    await controller.start('screen', 1);
    expect(host.callsOf('start_show')).toEqual([{ network: false, screen: 1 }]);
  });

  it('a failed publish pauses the show and reports the host’s text; resuming sends a baseline', async () => {
    const { controller, state, sent, addRect, button } = await booted();
    await controller.start('local');
    state.fail = '画布更新版本不连续';
    addRect(10);
    await wait(80);
    expect(controller.status.paused).toBe(true);
    expect(button().dataset.state).toBe('paused');
    expect(document.querySelector('.message-strip')!.textContent).toBe('画布更新版本不连续');
    state.fail = null;
    const before = sent.length;
    addRect(40);
    await wait(80);
    expect(sent.length).toBe(before);
    await controller.setPaused(false);
    await wait(80);
    expect(sent[before]).toMatchObject({ reset: true });
    expect(sent[before].order).toHaveLength(2);
  });

  it('a baseline for the audience window that asks with this show’s id, none for another show', async () => {
    const { controller, sent } = await booted();
    await controller.start('local');
    await wait(40);
    const before = sent.length;
    emitHostEvent('audience-ready', 'some-other-show');
    await wait(60);
    expect(sent.length).toBe(before);
    emitHostEvent('audience-ready', 'show-1');
    await wait(60);
    expect(sent.slice(before).map((m) => m.reset)).toEqual([true]);
  });

  it('the audience window closed by hand ends the show into the archive view', async () => {
    const { host, controller, button } = await booted();
    await controller.start('local');
    await wait(40);
    emitHostEvent('audience-closed', null);
    await wait(40);
    expect(controller.status.active).toBe(false);
    expect(host.callsOf('stop_show')).toHaveLength(1);
    expect(button().dataset.state).toBe('idle');
    expect(document.querySelector<HTMLElement>('#archive')!.hidden).toBe(false);
    expect(document.querySelector<HTMLElement>('#show-dialog')!.hidden).toBe(false);
    expect(document.querySelector('#archive-summary')!.textContent).toMatch(/^Recorded 00:0\d · 1 frames · 0 comments$/);
    // The next opening is for a new show.
    await controller.togglePopover();
    await controller.togglePopover();
    expect(document.querySelector<HTMLElement>('#setup')!.hidden).toBe(false);
  });

  it('pausing sends nothing; changes made meanwhile go out as one delta on resume', async () => {
    const { controller, sent, addRect } = await booted();
    await controller.start('local');
    await wait(40);
    await controller.setPaused(true);
    const before = sent.length;
    addRect(10);
    addRect(40);
    await wait(80);
    expect(sent.length).toBe(before);
    await controller.setPaused(false);
    await wait(80);
    expect(sent.slice(before)).toHaveLength(1);
    expect(sent[before]).toMatchObject({ reset: false });
    expect(Object.keys(sent[before].objects!)).toHaveLength(2);
  });

  it('opening another drawing stops a running show', async () => {
    const { host, editor, controller } = await booted();
    await controller.start('local');
    await editor.shell.dispatcher.run('new-tab');
    await wait(40);
    expect(controller.status.active).toBe(false);
    expect(host.callsOf('stop_show')).toHaveLength(1);
  });

  it('lists the audience window, each display in full screen, the local network and the public room', async () => {
    const { controller } = await booted();
    await controller.togglePopover();
    const labels = [...document.querySelectorAll('#target label')].map((l) => [l.querySelector('input')!.value, l.textContent]);
    expect(labels).toEqual([['local', 'Audience window'], ['0', 'Desk · Full screen'], ['1', 'Beamer · Full screen'], ['lan', 'Local network'], ['public', 'Public presentation']]);
  });

  describe('comments', () => {
    let next = 0;
    const comment = (text: string, extra: Partial<ViewerComment> = {}): ViewerComment =>
      ({ id: ++next, text, author: '观众', danmaku: true, ts: Date.now(), fromHost: false, ...extra });
    const rows = () => [...document.querySelectorAll('#comment-list .comment-row')].map((r) => r.textContent);
    const flying = () => [...document.querySelectorAll<HTMLElement>('.host-danmaku-item')];

    it('lists every comment as text, flies the danmaku ones in five lanes, and records them', async () => {
      const { controller } = await booted();
      await controller.start('lan');
      expect(document.querySelector<HTMLElement>('#comment-panel')!.hidden).toBe(false);
      emitHostEvent('viewer-comment', comment('<img src=x onerror="window.hacked=1">', { author: '<b>Li</b>' }));
      emitHostEvent('viewer-comment', comment('list only', { danmaku: false }));
      for (let i = 0; i < 5; i++) emitHostEvent('viewer-comment', comment(`c${i}`, i === 4 ? { author: '主持人', fromHost: true } : {}));
      expect(rows()).toEqual(['<b>Li</b>: <img src=x onerror="window.hacked=1">', '观众: list only', '观众: c0', '观众: c1', '观众: c2', '观众: c3', '主持人: c4']);
      expect(document.querySelector('#comment-list img, #comment-list b b')).toBeNull();
      const items = flying();
      expect(items.map((e) => e.textContent)).toEqual(['<b>Li</b>: <img src=x onerror="window.hacked=1">', '观众: c0', '观众: c1', '观众: c2', '观众: c3', '主持人: c4']);
      expect(items.map((e) => e.style.top)).toEqual(['60px', '94px', '128px', '162px', '196px', '60px']);
      expect(items.at(-1)!.classList.contains('is-host')).toBe(true);
      // The switch off hides the layer and stops flying; the list goes on.
      const toggle = document.querySelector<HTMLInputElement>('#danmaku-toggle')!;
      toggle.click();
      expect(flying()).toHaveLength(0);
      emitHostEvent('viewer-comment', comment('unseen'));
      expect(flying()).toHaveLength(0);
      expect(rows()).toHaveLength(8);
      toggle.click();
      await controller.stop();
      expect(rows()).toEqual([]);
      expect(document.querySelector('#archive-summary')!.textContent).toMatch(/ · 8 comments$/);
      expect(controller.recorder.last!.comments.map((c) => c.text).slice(-2)).toEqual(['c4', 'unseen']);
    });

    it('keeps the 50 newest; comments after the show are ignored', async () => {
      const { controller } = await booted();
      await controller.start('lan');
      for (let i = 0; i < 55; i++) emitHostEvent('viewer-comment', comment(`n${i}`, { danmaku: false }));
      expect(rows()).toHaveLength(50);
      expect(rows()[0]).toBe('观众: n5');
      await controller.stop();
      emitHostEvent('viewer-comment', comment('late'));
      expect(rows()).toEqual([]);
    });

    it('the presenter’s reply goes through post_host_comment on the LAN; blank text sends nothing', async () => {
      const { host, controller } = await booted();
      await controller.start('lan');
      const input = document.querySelector<HTMLInputElement>('#host-comment-input')!;
      const form = document.querySelector<HTMLFormElement>('#host-comment-form')!;
      expect(input.maxLength).toBe(120);
      input.value = '   ';
      form.requestSubmit();
      input.value = '  On it  ';
      form.requestSubmit();
      await wait(20);
      expect(input.value).toBe('');
      expect(host.callsOf('post_host_comment')).toEqual([{ text: 'On it', danmaku: true }]);
    });

    it('the archive saves the replay page through save_export, with or without the comments', async () => {
      const { host, controller } = await booted();
      await controller.start('lan');
      emitHostEvent('viewer-comment', comment('kept </script> safe'));
      await wait(40);
      await controller.stop();
      expect(await controller.exportReplay()).toBe(true);
      document.querySelector<HTMLInputElement>('#archive-include-comments')!.click();
      await controller.exportReplay();
      const [withComments, without] = host.callsOf('save_export') as { kind: string; name: string; data: string }[];
      expect(withComments.kind).toBe('replay-html');
      expect(withComments.name).toMatch(/^quillmark-replay-\d{12}$/);
      expect(withComments.data).toContain('kept \\u003c/script> safe');
      expect(without.data).not.toContain('kept');
    });
  });
});
