import { describe, expect, it } from 'vitest';
import { StrokeSampler, nextStrokeNumber, pointerPressure, randomStrokeSeed, samplingRule } from './sampling';

describe('pointerPressure', () => {
  it.each([
    ['pen', 0.5, 0.5],
    ['pen', 0.001, 0.01],
    ['pen', 1.7, 1],
    ['pen', 0, undefined],
    ['pen', Number.NaN, undefined],
    ['pen', undefined, undefined],
    ['mouse', 0.5, undefined],
    ['touch', 0.8, undefined],
  ])('%s reporting %s gives %s', (type, pressure, expected) => {
    expect(pointerPressure(type, pressure)).toBe(expected);
  });
});

describe('StrokeSampler', () => {
  it('thins by screen distance divided by the zoom', () => {
    // normal: 0.38 screen px; at zoom 2 that is 0.19 scene units.
    const sampler = new StrokeSampler(samplingRule('normal'), 2);
    expect(sampler.add({ x: 0, y: 0 })).toBe(true);
    expect(sampler.add({ x: 0.18, y: 0 })).toBe(false);
    expect(sampler.add({ x: 0.19, y: 0 })).toBe(true);
    expect(sampler.samples).toEqual([{ x: 0, y: 0 }, { x: 0.19, y: 0 }]);
  });

  it('updates the last pressure on a move too short to keep', () => {
    const sampler = new StrokeSampler(samplingRule('pencil'), 1);
    sampler.add({ x: 0, y: 0, pressure: 0.2 });
    expect(sampler.add({ x: 0.1, y: 0, pressure: 0.9 })).toBe(false);
    expect(sampler.samples).toEqual([{ x: 0, y: 0, pressure: 0.9 }]);
  });

  it('records time only for the fountain and pressure only where used', () => {
    const fountain = new StrokeSampler(samplingRule('fountain'), 1);
    fountain.add({ x: 0, y: 0, pressure: 0.4, time: 10 });
    expect(fountain.samples[0]).toEqual({ x: 0, y: 0, pressure: 0.4, time: 10 });
    const marker = new StrokeSampler(samplingRule('marker'), 1);
    marker.add({ x: 0, y: 0, pressure: 0.4, time: 10 });
    expect(marker.samples[0]).toEqual({ x: 0, y: 0 });
  });

  it.each([
    ['eraser', false, 0.55],
    ['fountain', false, 0.4],
    ['marker', false, 0.25],
    ['pencil', true, 0.2],
    ['watercolor', true, 0.45],
    ['watercolor', false, 0.25],
  ] as const)('%s (preview fallback %s) thins at %s px', (kind, fallback, px) => {
    expect(samplingRule(kind, fallback).minScreenDistance).toBe(px);
  });
});

describe('stroke numbers and seeds', () => {
  it('counts strokes upwards and draws seeds in range', () => {
    const a = nextStrokeNumber();
    expect(nextStrokeNumber()).toBe(a + 1);
    expect(randomStrokeSeed(() => 0)).toBe(1);
    expect(randomStrokeSeed(() => 0.9999999999)).toBe(2147483646);
  });
});
