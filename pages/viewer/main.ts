import { AudienceStage } from '../shared/present/audience-stage';
import { DanmakuStage } from '../shared/present/danmaku';
import { ViewerClient } from './viewer-client';
import { openViewerSession } from './viewer-session';

// The LAN viewer page: the presenter's canvas over HTTP long polling, the
// number of viewers, comments flying across the picture and a comment bar.

const byId = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
const badge = byId<HTMLElement>('badge');
const message = byId<HTMLElement>('center-msg');
const bar = byId<HTMLFormElement>('comment-bar');
const nameInput = byId<HTMLInputElement>('comment-name');
const textInput = byId<HTMLInputElement>('comment-text');

const session = openViewerSession(location, () => sessionStorage, (url) => history.replaceState(history.state, '', url));
const danmaku = new DanmakuStage(byId('danmaku-stage'), { lanes: 6, laneHeight: 34, top: 6, durationMs: 7000, itemClass: 'danmaku-item' });

let client: ViewerClient | null = null;
const stage = new AudienceStage(document.body, {
  resync: () => client?.resync(),
  applied: () => client?.applied(),
});
client = new ViewerClient({
  base: location.href,
  ...session,
  sink: stage.receiver,
  view: {
    status(text) {
      message.hidden = text === null;
      if (text !== null) message.textContent = text;
    },
    viewers(count) {
      badge.hidden = count === null;
      if (count !== null) badge.textContent = `${count} 人在线观看`;
    },
    commentBar(shown) {
      bar.hidden = !shown;
    },
    fly: (comment) => danmaku.fly(comment),
  },
});

bar.addEventListener('submit', (event) => {
  event.preventDefault();
  const text = textInput.value.trim();
  void client.post(text, nameInput.value).then((stored) => {
    if (stored && textInput.value.trim() === text) textInput.value = '';
  });
});

// Tests read the page's state through this handle.
Object.assign(window, { __quillmarkViewer: { client, stage, danmaku } });
void client.run();
document.documentElement.dataset.booted = 'true';
