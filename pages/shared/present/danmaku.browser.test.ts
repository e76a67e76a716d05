import { describe, expect, it } from 'vitest';
import fc from 'fast-check';
import { DanmakuStage } from './danmaku';

// Texts built from markup's own characters, so the property meets tags, entities and scripts.
const markupText = fc.string({ unit: fc.constantFrom('<', '>', '&', '"', "'", '/', '=', ' ', ';', '#', 'a', 'b', 'i', 'm', 'g', 's', 'c', 'r', 'p', 't', 'x', '中'), maxLength: 40 });

describe('DanmakuStage', () => {
  it('the viewer’s six lanes: the seventh comment flies in the first lane again, as text, and leaves when its flight ends', async () => {
    const element = document.createElement('div');
    document.body.append(element);
    const stage = new DanmakuStage(element, { lanes: 6, laneHeight: 34, top: 6, durationMs: 200, itemClass: 'danmaku-item' });
    const items = Array.from({ length: 7 }, (_, i) => stage.fly({ author: '观众', text: `<i>${i}</i>`, fromHost: i === 6 }));
    expect(items.map((e) => e.style.top)).toEqual(['6px', '40px', '74px', '108px', '142px', '176px', '6px']);
    expect(items[0].textContent).toBe('观众: <i>0</i>');
    expect(element.querySelector('i')).toBeNull();
    expect(items[6].className).toBe('danmaku-item is-host');
    // Moving left by the screen width plus its own width.
    const [animation] = items[0].getAnimations();
    const end = (animation.effect as KeyframeEffect).getKeyframes().at(-1)!.transform;
    expect(end).toBe(`translateX(${-(window.innerWidth + items[0].offsetWidth)}px)`);
    await animation.finished;
    await new Promise((r) => setTimeout(r, 50));
    expect(element.children.length).toBeLessThan(7);
    stage.clear();
    expect(element.children).toHaveLength(0);
    expect(stage.fly({ author: 'a', text: 'b' }).style.top).toBe('6px');
    element.remove();
  });

  it('any author and text fly as exactly that text, never as markup', () => {
    const element = document.createElement('div');
    document.body.append(element);
    const stage = new DanmakuStage(element, { lanes: 5, laneHeight: 30, top: 0, durationMs: 50, itemClass: 'danmaku-item' });
    fc.assert(fc.property(markupText, markupText, (author, text) => {
      const item = stage.fly({ author, text });
      expect(item.textContent).toBe(`${author}: ${text}`);
      expect(item.querySelector('*')).toBeNull();
      stage.clear();
    }), { numRuns: 300 });
    element.remove();
  });
});
