import QRCode from 'qrcode';
import type { CommandName, ViewerComment } from '../../shared/channel';
import { t } from '../../shared/i18n';
import type { SceneUpdate } from '../../shared/present/scene-types';
import type { CanvasEngine } from '../engine/canvas-engine';
import { buildReplayHtml } from '../export/replay-page';
import type { CommentPanel } from './comment-panel';
import { engineSceneSource } from './engine-scene-source';
import type { PresentPopover } from './present-popover';
import type { PresenterOverlay } from './presenter-overlay';
import { buildMinutes, exportStamp, type OutlineObject } from './minutes';
import type { IncomingComment, PublicShowClient, PublicShowState } from './public/public-show-client';
import { PresentationRecorder, formatDuration } from './recorder';
import { AudienceSceneBuilder } from './scene-builder';
import { ScenePublisher } from './scene-publisher';

export type PresentMode = 'local' | 'screen' | 'lan' | 'public';

export interface PresentationStatus {
  active: boolean;
  paused: boolean;
  mode: PresentMode | null;
  invitation: string | null;
}

interface ShowInfo { id: string; invitation: string | null; maxViewers: number | null; commentsEnabled: boolean }
export interface DisplayInfo { name: string; x: number; y: number }

/** The host as the controller uses it. */
export interface PresentationHost {
  call(command: CommandName, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: 'audience-ready' | 'audience-closed' | 'viewer-comment', handler: (payload: unknown) => void): () => void;
}

export interface ControllerParts {
  host: PresentationHost;
  engine: CanvasEngine;
  overlay: PresenterOverlay;
  popover: PresentPopover;
  comments: CommentPanel;
  /** Opens or closes the popover (the shell's panels). */
  openPopover(open: boolean): void;
  popoverOpen(): boolean;
  report(error: unknown): void;
  /** Lets the browser download a file the page made (the minutes). */
  download(name: string, blob: Blob): void;
  /** Makes the public relay client; without it the public mode is not offered. */
  createPublicShow?(events: PublicShowEvents): PublicShowClient;
}

export interface PublicShowEvents {
  onState(state: PublicShowState): void;
  onComment(comment: IncomingComment): void;
  onDisconnected(): void;
}

const PUBLIC_MAX_VIEWERS = 80;
const PUBLIC_RECORD_MS = 900;

const VIEWER_POLL_MS = 1500;

/**
 * Runs a presentation from the editor: the popover's views, the host show,
 * publishing the scene to the audience, pause and stop, the viewer count. The
 * session object's identity and the pause generation guard every answer that
 * comes back after a stop, a new start or a pause.
 */
export class PresentationController {
  readonly recorder = new PresentationRecorder();
  private session: ShowInfo | null = null;
  private mode: PresentMode | null = null;
  private paused = false;
  private pauseGeneration = 0;
  private baselineOwed = false;
  private builder: AudienceSceneBuilder | null = null;
  private publisher: ScenePublisher | null = null;
  private viewerTimer: ReturnType<typeof setInterval> | null = null;
  private displays: DisplayInfo[] = [];
  /** A pointer gesture is under way on the canvas; snapshots for the recording wait for its end. */
  private gesture = false;
  private snapshotOwed = false;
  private readonly offs: (() => void)[] = [];
  /** The public room's way to send the presenter's reply; set while a public show runs. */
  publicReply: ((text: string) => void) | null = null;
  private publicShow: PublicShowClient | null = null;
  private publicRecordTimer: ReturnType<typeof setInterval> | null = null;
  private publicChanged = false;

  constructor(private readonly parts: ControllerParts) {
    const { host, engine } = parts;
    this.offs.push(
      host.listen('audience-ready', (id) => {
        if (this.session && id === this.session.id) this.publisher?.requestBaseline();
      }),
      host.listen('audience-closed', () => {
        if (this.session && this.session.invitation === null) void this.stop();
      }),
      host.listen('viewer-comment', (comment) => this.receiveComment(comment as ViewerComment)),
    );
    const mark = () => this.markChanged();
    const canvas = engine.canvas;
    this.offs.push(
      canvas.on('after:render', mark),
      canvas.on('mouse:down', () => {
        this.gesture = true;
        mark();
      }),
      canvas.on('mouse:up', () => {
        this.gesture = false;
        if (this.snapshotOwed) this.takeSnapshot();
        mark();
      }),
      canvas.on('mouse:move', ({ e }) => {
        if ((e as MouseEvent).buttons || (e as TouchEvent).touches?.length) mark();
      }),
    );
    for (const name of ['driftpad:view', 'driftpad:palette', 'driftpad:background']) {
      window.addEventListener(name, mark);
      this.offs.push(() => window.removeEventListener(name, mark));
    }
  }

  get status(): PresentationStatus {
    return { active: this.session !== null, paused: this.paused, mode: this.mode, invitation: this.session?.invitation ?? null };
  }

  /** The page goes away: ends a running show without touching the interface. */
  dispose(): void {
    for (const off of this.offs) off();
    if (!this.session) return;
    this.session = null;
    this.publisher?.stop();
    if (this.viewerTimer !== null) clearInterval(this.viewerTimer);
    if (this.publicShow) this.stopPublic();
    else this.parts.host.call('stop_show').catch(() => {});
  }

  /** The overlay drew a frame, or the canvas changed: the audience should see it. */
  markChanged(): void {
    this.publisher?.markChanged();
    if (this.publicShow) {
      this.publicChanged = true;
      this.publicShow.notifyChanged();
    }
  }

  // ---- the popover ------------------------------------------------------------------

  /** The present button: opens the popover (rebuilding the outputs while idle) or closes it. */
  async togglePopover(): Promise<void> {
    if (this.parts.popoverOpen()) {
      this.parts.openPopover(false);
      return;
    }
    // The archive view shows once, when a show ends; the next opening is for a new show.
    if (!this.session) this.parts.popover.show('setup');
    this.parts.openPopover(true);
    if (!this.session) await this.refreshOutputs();
  }

  async refreshOutputs(): Promise<void> {
    try {
      this.displays = (await this.parts.host.call('displays')) as DisplayInfo[];
    } catch (error) {
      this.displays = [];
      this.parts.report(error);
    }
    const screen = this.displays.map((display, index) => ({ value: String(index), label: `${display.name} · ${t('ui.fullscreen')}` }));
    const outputs = [{ value: 'local', label: t('present.local') }, ...screen, { value: 'lan', label: t('present.lan') }];
    if (this.parts.createPublicShow) outputs.push({ value: 'public', label: t('present.public') });
    this.parts.popover.setOutputs(outputs);
  }

  /** The popover's start button. */
  startFromPopover(): Promise<PresentationStatus> {
    const choice = this.parts.popover.chosenOutput ?? 'local';
    if (choice === 'lan') return this.start('lan');
    if (choice === 'public') return this.start('public');
    if (/^\d+$/.test(choice)) return this.start('screen', Number(choice));
    return this.start('local');
  }

  closeArchive(): void {
    this.parts.popover.show('setup');
    this.parts.openPopover(false);
  }

  // ---- session ------------------------------------------------------------------------

  async start(mode: PresentMode, display?: number | null): Promise<PresentationStatus> {
    if (this.session) return this.status;
    if (mode === 'public') return this.startPublic();
    const info = (await this.parts.host.call('start_show', {
      network: mode === 'lan', screen: mode === 'screen' ? (display ?? 0) : null,
    })) as ShowInfo;
    const session = info;
    this.session = session;
    this.mode = mode;
    this.paused = false;
    this.baselineOwed = false;
    this.recorder.start(`Quillmark · ${t('present.title')}`, mode);
    this.parts.comments.clear();
    const { popover, overlay } = this.parts;
    popover.show('live');
    popover.element('presenter-tools').hidden = false;
    popover.element('public-controls').hidden = true;
    popover.element('comment-panel').hidden = mode !== 'lan';
    popover.element('invite').hidden = info.invitation === null;
    popover.element('copy-invite').hidden = info.invitation === null;
    popover.element('qr').hidden = info.invitation === null;
    popover.element('live-status').textContent = t(info.invitation ? 'present.scan' : 'present.localReady');
    this.renderButtons();
    this.builder = new AudienceSceneBuilder(engineSceneSource(this.parts.engine));
    this.publisher = this.newPublisher(session);
    this.publisher.requestBaseline();
    await this.publisher.publishNow();
    if (this.session !== session) return this.status;
    if (info.invitation) {
      const invite = popover.element<HTMLInputElement>('invite');
      invite.value = info.invitation;
      QRCode.toCanvas(popover.element<HTMLCanvasElement>('qr'), info.invitation, { width: 168, margin: 2 }).catch(() => {});
      void this.refreshViewers(session);
      this.viewerTimer = setInterval(() => void this.refreshViewers(session), VIEWER_POLL_MS);
    } else {
      this.parts.openPopover(false);
    }
    void overlay;
    return this.status;
  }

  async setPaused(paused: boolean): Promise<PresentationStatus> {
    if (!this.session || paused === this.paused) return this.status;
    this.paused = paused;
    this.pauseGeneration += 1;
    this.renderButtons();
    this.publicShow?.setPaused(paused);
    if (!paused && this.baselineOwed) {
      this.baselineOwed = false;
      this.publisher?.requestBaseline();
    }
    this.markChanged();
    return this.status;
  }

  togglePause(): Promise<PresentationStatus> {
    return this.setPaused(!this.paused);
  }

  async stop(): Promise<PresentationStatus> {
    const session = this.session;
    if (!session) return this.status;
    this.session = null;
    this.mode = null;
    this.paused = false;
    this.baselineOwed = false;
    this.snapshotOwed = false;
    this.publisher?.stop();
    this.publisher = null;
    this.builder = null;
    if (this.viewerTimer !== null) clearInterval(this.viewerTimer);
    this.viewerTimer = null;
    let failure: unknown = null;
    if (this.publicShow) {
      this.stopPublic();
    } else {
      try {
        await this.parts.host.call('stop_show');
      } catch (error) {
        failure = error;
      }
    }
    this.parts.overlay.setMode('off');
    this.parts.comments.clear();
    const recording = this.recorder.finish();
    const { popover } = this.parts;
    popover.element('public-controls').hidden = true;
    popover.element('presenter-tools').hidden = true;
    popover.element('comment-panel').hidden = true;
    this.renderButtons();
    if (recording) {
      popover.element('archive-summary').textContent = t('present.replaySummary', {
        duration: formatDuration(recording.durationMs), frames: recording.frames.length, comments: recording.comments.length,
      });
      popover.show('archive');
      this.parts.openPopover(true);
    } else {
      popover.show('setup');
      this.parts.openPopover(false);
    }
    if (failure) this.parts.report(failure);
    return this.status;
  }

  // ---- the public room -----------------------------------------------------------------

  private async startPublic(): Promise<PresentationStatus> {
    const create = this.parts.createPublicShow;
    if (!create) throw new Error(t('present.connectFailed'));
    let session: ShowInfo | null = null;
    const client = create({
      onState: (state) => {
        if (this.publicShow !== client) return;
        this.parts.popover.element('live-status').textContent = t('present.roomStatus', { viewers: state.viewers, max: state.maxViewers, code: state.code ?? '' });
      },
      onComment: (comment) => {
        if (this.publicShow === client) this.receiveComment(comment);
      },
      onDisconnected: () => {
        if (this.publicShow !== client || this.session !== session) return;
        this.parts.report(new Error(t('present.disconnected')));
        void this.stop();
      },
    });
    this.publicShow = client;
    let state: PublicShowState;
    try {
      state = await client.start(PUBLIC_MAX_VIEWERS);
    } catch (error) {
      if (this.publicShow === client) this.publicShow = null;
      throw error;
    }
    if (this.publicShow !== client || this.session) {
      client.stop();
      return this.status;
    }
    session = { id: 'public', invitation: state.invitation, maxViewers: state.maxViewers, commentsEnabled: true };
    this.session = session;
    this.mode = 'public';
    this.paused = false;
    this.publicReply = (text) => client.sendComment(text);
    this.parts.comments.clear();
    this.recorder.start(`Quillmark · ${t('present.public')}`, 'public');
    this.recorder.recordFrame(() => this.parts.engine.audienceFrame());
    this.publicChanged = false;
    this.publicRecordTimer = setInterval(() => {
      if (this.paused || !this.publicChanged) return;
      this.publicChanged = false;
      if (this.gesture) this.snapshotOwed = true;
      else this.takeSnapshot();
    }, PUBLIC_RECORD_MS);

    const { popover } = this.parts;
    popover.show('live');
    popover.element('presenter-tools').hidden = false;
    popover.element('comment-panel').hidden = false;
    this.renderPublicControls(client);
    for (const id of ['invite', 'copy-invite', 'qr']) popover.element(id).hidden = false;
    popover.element<HTMLInputElement>('invite').value = state.invitation ?? '';
    QRCode.toCanvas(popover.element<HTMLCanvasElement>('qr'), state.invitation ?? '', { width: 168, margin: 2 }).catch(() => {});
    popover.element('live-status').textContent = t('present.roomStatus', { viewers: state.viewers, max: state.maxViewers, code: state.code ?? '' });
    this.renderButtons();
    return this.status;
  }

  private renderPublicControls(client: PublicShowClient): void {
    const panel = this.parts.popover.element('public-controls');
    const toggle = (id: string, label: string, apply: (value: boolean) => void) => {
      const row = document.createElement('label');
      row.className = 'panel-row';
      const input = document.createElement('input');
      input.type = 'checkbox';
      input.id = id;
      input.addEventListener('change', () => apply(input.checked));
      const text = document.createElement('span');
      text.textContent = t(label);
      row.append(input, text);
      return row;
    };
    panel.replaceChildren(
      toggle('public-free-view', 'present.freeView', (value) => client.setFreeView(value)),
      toggle('public-lock', 'present.lockRoom', (value) => client.setLocked(value)),
    );
    panel.hidden = false;
  }

  private stopPublic(): void {
    this.publicShow?.stop();
    this.publicShow = null;
    this.publicReply = null;
    if (this.publicRecordTimer !== null) clearInterval(this.publicRecordTimer);
    this.publicRecordTimer = null;
  }

  // ---- comments, the invitation and the archive --------------------------------------

  /** A comment of the running show (the host's `viewer-comment`, or the public room's). */
  receiveComment(comment: ViewerComment | { author: string; text: string; danmaku: boolean; fromHost: boolean; ts?: number }): void {
    if (!this.status.active || typeof comment?.text !== 'string' || typeof comment.author !== 'string') return;
    const entry = { author: comment.author, text: comment.text, danmaku: comment.danmaku !== false, fromHost: comment.fromHost === true };
    this.parts.comments.receive(entry);
    this.recorder.recordComment({ ...entry, ts: typeof comment.ts === 'number' ? comment.ts : undefined });
  }

  /** The presenter's reply from the comment panel; it comes back as a comment like any other. */
  async reply(text: string): Promise<void> {
    const trimmed = text.trim();
    if (!trimmed || !this.status.active) return;
    if (this.mode === 'public') {
      this.publicReply?.(trimmed);
      return;
    }
    if (this.mode !== 'lan') return;
    try {
      await this.parts.host.call('post_host_comment', { text: trimmed, danmaku: true });
    } catch (error) {
      this.parts.report(error);
    }
  }

  async copyInvitation(): Promise<void> {
    const link = this.session?.invitation;
    if (!link) return;
    try {
      await navigator.clipboard.writeText(link);
      this.parts.popover.flashCopied();
    } catch (error) {
      // The field stays selected, so the usual copy key still works.
      this.parts.popover.element<HTMLInputElement>('invite').select();
      this.parts.report(error);
    }
  }

  private includeComments(): boolean {
    return this.parts.popover.element<HTMLInputElement>('archive-include-comments').checked;
  }

  /** Saves the last recording as a replay page; whether a file was written. */
  async exportReplay(): Promise<boolean> {
    const recording = this.recorder.last;
    if (!recording) return false;
    try {
      const data = buildReplayHtml(recording, this.includeComments());
      return (await this.parts.host.call('save_export', { kind: 'replay-html', name: `quillmark-replay-${exportStamp()}`, data })) === true;
    } catch (error) {
      this.parts.report(error);
      return false;
    }
  }

  /** Downloads the Markdown minutes of the last recording. */
  exportMinutes(): void {
    const recording = this.recorder.last;
    if (!recording) return;
    const objects = this.parts.engine.canvas.getObjects() as unknown as OutlineObject[];
    const text = buildMinutes(recording, objects, this.includeComments());
    this.parts.download(`quillmark-notes-${exportStamp()}.md`, new Blob([text], { type: 'text/markdown;charset=utf-8' }));
  }

  // ---- publishing ---------------------------------------------------------------------

  private newPublisher(session: ShowInfo): ScenePublisher {
    const publisher = new ScenePublisher({
      build: (baseline, paused) => this.builder?.build(this.parts.overlay.renderedState, baseline, paused) ?? null,
      send: (update) => this.send(session, update),
      paused: () => this.paused,
      failed: (error) => {
        this.baselineOwed = true;
        void this.setPaused(true);
        this.parts.report(error);
      },
    });
    return publisher;
  }

  /** Sends one message; a failure counts only while the same show and pause generation are current. */
  private async send(session: ShowInfo, update: SceneUpdate): Promise<void> {
    const generation = this.pauseGeneration;
    const current = () => this.session === session && this.pauseGeneration === generation;
    try {
      await this.parts.host.call('publish_audience_update', { id: session.id, update: update as unknown as Record<string, unknown> });
    } catch (error) {
      if (current()) throw error;
      return;
    }
    if (!current() || this.paused) return;
    // A snapshot draws the whole drawing once more: never in the middle of a drag or a stroke.
    if (this.gesture) this.snapshotOwed = true;
    else this.takeSnapshot();
  }

  private takeSnapshot(): void {
    this.snapshotOwed = false;
    if (this.session && !this.paused) this.recorder.recordFrame(() => this.parts.engine.audienceFrame());
  }

  private async refreshViewers(session: ShowInfo): Promise<void> {
    try {
      const stats = (await this.parts.host.call('show_stats')) as { viewerCount: number; maxViewers: number | null };
      if (this.session !== session) return;
      const viewers = stats.maxViewers === null ? stats.viewerCount : `${stats.viewerCount} / ${stats.maxViewers}`;
      this.parts.popover.element('live-status').textContent = t('present.lanStatus', { viewers });
    } catch {
      // The next poll tries again.
    }
  }

  private renderButtons(): void {
    const { popover } = this.parts;
    if (!this.session) popover.setLive('idle', t('present.idle'));
    else if (this.paused) popover.setLive('paused', t('present.paused'));
    else popover.setLive('live', t(this.mode === 'public' ? 'present.publicActive' : 'present.active'));
    popover.setPauseButton(this.paused);
  }

  /** Re-renders texts after a language change. */
  retranslate(): void {
    this.renderButtons();
    this.parts.popover.translate();
    if (this.publicShow && this.session) {
      const state = this.publicShow.state;
      this.parts.popover.element('live-status').textContent = t('present.roomStatus', { viewers: state.viewers, max: state.maxViewers, code: state.code ?? '' });
    } else if (this.session) {
      this.parts.popover.element('live-status').textContent = t(this.session.invitation ? 'present.scan' : 'present.localReady');
    }
  }
}
