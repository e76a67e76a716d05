import type { Recording } from '../present/recorder';
import { formatDuration } from '../present/recorder';
import PLAYER from './replay-player.js?raw';

// The replay page of a recorded presentation: one HTML file holding the
// snapshots, the comments and a small player, needing nothing else to play.

const escapeHtml = (text: string) =>
  text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');

/** JSON that cannot end the script element it sits in. */
const scriptJson = (value: unknown) => JSON.stringify(value).replace(/</g, '\\u003c');

const STYLE = `
*{box-sizing:border-box}
html,body{margin:0;height:100%;overflow:hidden}
body{display:flex;flex-direction:column;background:#121316;color:#f4f4f6;font:13.5px/1.45 system-ui,-apple-system,"Segoe UI","Noto Sans CJK SC",sans-serif}
header,footer{display:flex;align-items:center;gap:12px;padding:0 16px;background:#18191d;flex:none}
header{height:44px;border-bottom:1px solid rgba(255,255,255,.08)}
header span{color:#8e8e98;font-size:12px}
footer{height:52px;border-top:1px solid rgba(255,255,255,.08)}
main{flex:1;display:flex;min-height:0}
.stage{position:relative;flex:1;min-width:0;background:#0e0f12;overflow:hidden}
#frame{position:absolute;inset:0;width:100%;height:100%;object-fit:contain}
.danmaku{position:absolute;left:0;right:0;top:24px;bottom:40px;overflow:hidden;pointer-events:none}
.dm{position:absolute;left:100%;white-space:nowrap;padding:4px 12px;border-radius:999px;background:rgba(24,24,27,.8);border:1px solid rgba(255,255,255,.15);color:#fff;font-size:13px;will-change:transform}
.dm.host{background:rgba(10,132,255,.88)}
aside{width:280px;flex:none;display:flex;flex-direction:column;border-left:1px solid rgba(255,255,255,.08);background:#16171b}
aside[hidden]{display:none}
.aside-head{padding:10px 14px;font-weight:600;border-bottom:1px solid rgba(255,255,255,.08)}
.clist{flex:1;overflow:auto;padding:6px}
.citem{display:block;width:100%;text-align:left;margin:0 0 2px;padding:6px 8px;border:0;border-radius:8px;background:transparent;color:inherit;font:12px/1.45 inherit;font-size:12px;cursor:pointer}
.citem:hover,.citem.current{background:rgba(255,255,255,.08)}
.cmeta{font-size:11px;color:#8e8e98}
.ctrl{height:30px;padding:0 12px;border:1px solid rgba(255,255,255,.14);border-radius:7px;background:rgba(255,255,255,.06);color:inherit;font-size:12px;cursor:pointer}
#seek{flex:1;min-width:0;accent-color:#0a84ff}
.time{min-width:92px;text-align:center;font-size:12px;color:#a0a0a8;font-variant-numeric:tabular-nums}
`;

/** The replay page's HTML text; comments are left out unless `includeComments`. */
export function buildReplayHtml(recording: Recording, includeComments: boolean, locale?: string): string {
  const comments = includeComments ? recording.comments : [];
  const data = { title: recording.title, durationMs: recording.durationMs, frames: recording.frames, comments };
  const title = `${escapeHtml(recording.title)} · 演示回放`;
  const started = escapeHtml(new Date(recording.startedAt).toLocaleString(locale));
  const hasComments = comments.length > 0;
  return `<!doctype html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>${title}</title>
<style>${STYLE}</style>
</head>
<body>
<header><strong>${title}</strong><span>${started}</span></header>
<main>
<div class="stage"><img id="frame" alt="演示画面"><div id="dm" class="danmaku"></div></div>
<aside${hasComments ? '' : ' hidden'}><div class="aside-head">观众互动 (${comments.length})</div><div id="clist" class="clist"></div></aside>
</main>
<footer>
<button id="play" class="ctrl">播放</button>
<input id="seek" type="range" min="0" max="${recording.durationMs}" value="0">
<span id="time" class="time">00:00 / ${formatDuration(recording.durationMs)}</span>
<button id="speed" class="ctrl">1x</button>${hasComments ? '\n<button id="dmToggle" class="ctrl">弹幕: 开</button>' : ''}
</footer>
<script>
const DATA = ${scriptJson(data)};
${PLAYER}
</script>
</body>
</html>
`;
}
