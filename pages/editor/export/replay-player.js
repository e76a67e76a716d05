// The replay page's player. Embedded verbatim after `const DATA = …;` in a
// page that has no network and no host, so it uses nothing but the DOM.
(() => {
  const frames = Array.isArray(DATA.frames) ? DATA.frames : [];
  const comments = Array.isArray(DATA.comments) ? DATA.comments : [];
  const duration = Math.max(0, Number(DATA.durationMs) || 0);
  const $ = (id) => document.getElementById(id);
  const img = $('frame');
  const layer = $('dm');
  const list = $('clist');
  const play = $('play');
  const seek = $('seek');
  const time = $('time');
  const speedButton = $('speed');
  const toggle = $('dmToggle');

  let position = 0;
  let playing = false;
  let speed = 1;
  let showComments = true;
  let lastFrame = -1;
  let lastComment = -1;
  let lane = 0;
  let lastTick = 0;

  // Minutes are not wrapped into hours: 75 minutes read 75:00.
  const format = (ms) => {
    const s = Math.max(0, Math.floor(ms / 1000));
    return `${String(Math.floor(s / 60)).padStart(2, '0')}:${String(s % 60).padStart(2, '0')}`;
  };

  const items = comments.map((comment, index) => {
    const item = document.createElement('button');
    item.className = 'citem';
    item.dataset.index = String(index);
    const meta = document.createElement('div');
    meta.className = 'cmeta';
    meta.textContent = `${format(comment.t)} · ${comment.author}`;
    const text = document.createElement('div');
    text.textContent = comment.text;
    item.append(meta, text);
    item.addEventListener('click', () => {
      clearLayer();
      lastComment = index - 1;
      show(comment.t, true);
    });
    list.append(item);
    return item;
  });

  function clearLayer() {
    layer.replaceChildren();
  }

  function fly(comment) {
    if (!showComments || !comment.danmaku) return;
    const pill = document.createElement('div');
    pill.className = comment.fromHost ? 'dm host' : 'dm';
    pill.textContent = `${comment.author}: ${comment.text}`;
    pill.style.top = `${(lane % 6) * 34 + 8}px`;
    pill.dataset.lane = String(lane % 6);
    lane += 1;
    layer.append(pill);
    const distance = window.innerWidth + pill.offsetWidth;
    const animation = pill.animate([{ transform: 'translateX(0)' }, { transform: `translateX(${-distance}px)` }],
      { duration: 7000, easing: 'linear', fill: 'forwards' });
    animation.onfinish = () => pill.remove();
  }

  function show(t, flyComments) {
    position = Math.min(duration, Math.max(0, t));
    seek.value = String(position);
    time.textContent = `${format(position)} / ${format(duration)}`;
    let frame = 0;
    for (let i = 0; i < frames.length; i++) if (frames[i].t <= position) frame = i; else break;
    if (frames.length > 0 && frame !== lastFrame) {
      lastFrame = frame;
      img.src = `data:image/jpeg;base64,${frames[frame].jpeg}`;
    }
    let current = -1;
    for (let i = 0; i < comments.length; i++) if (comments[i].t <= position) current = i; else break;
    if (flyComments && current > lastComment) for (let i = lastComment + 1; i <= current; i++) fly(comments[i]);
    lastComment = current;
    items.forEach((item, i) => item.classList.toggle('current', i === current));
  }

  function tick(now) {
    if (!playing) return;
    position += (now - lastTick) * speed;
    lastTick = now;
    if (position >= duration) {
      show(duration, true);
      playing = false;
      play.textContent = '重播';
      return;
    }
    show(position, true);
    requestAnimationFrame(tick);
  }

  play.addEventListener('click', () => {
    if (playing) {
      playing = false;
      play.textContent = '播放';
      return;
    }
    if (position >= duration) {
      clearLayer();
      lastComment = -1;
      show(0, false);
    }
    playing = true;
    play.textContent = '暂停';
    lastTick = performance.now();
    requestAnimationFrame(tick);
  });

  seek.addEventListener('input', () => {
    clearLayer();
    show(Number(seek.value), false);
  });

  speedButton.addEventListener('click', () => {
    speed = speed === 1 ? 1.5 : speed === 1.5 ? 2 : 1;
    speedButton.textContent = `${speed}x`;
  });

  if (toggle) {
    toggle.addEventListener('click', () => {
      showComments = !showComments;
      toggle.textContent = `弹幕: ${showComments ? '开' : '关'}`;
      if (!showComments) clearLayer();
    });
  }

  show(0, false);
})();
