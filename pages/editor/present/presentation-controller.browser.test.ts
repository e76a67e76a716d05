import { describe, expect, it } from 'vitest';
import { Rect } from 'fabric';
import { editorOnFakeHost } from '../../test-support/editor-on-fake-host';
import { emitHostEvent } from '../../test-support/fake-host';
import { connectTools } from '../install-tools';
import type { PresentationController } from './presentation-controller';
import type { SceneUpdate } from '../../shared/present/scene-types';

const page = editorOnFakeHost({ install: connectTools });
const wait = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/** Boots the editor with a show-capable host; `fail` makes publishes fail while set. */
async function booted() {
  const host = page.host;
  const state = { fail: null as string | null, started: 0 };
  const sent: SceneUpdate[] = [];
  Object.assign(host.handlers, {
    displays: () => [{ name: 'Desk', x: 0, y: 0 }, { name: 'Beamer', x: 1920, y: 0 }],
    start_show: () => ({ id: `show-${++state.started}`, invitation: null, maxViewers: null, commentsEnabled: true }),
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

  it('lists the audience window, each display in full screen and the local network', async () => {
    const { controller } = await booted();
    await controller.togglePopover();
    const labels = [...document.querySelectorAll('#target label')].map((l) => [l.querySelector('input')!.value, l.textContent]);
    expect(labels).toEqual([['local', 'Audience window'], ['0', 'Desk · Full screen'], ['1', 'Beamer · Full screen'], ['lan', 'Local network']]);
  });
});
