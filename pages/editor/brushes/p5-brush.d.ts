// The parts of p5.brush's standalone build (WebGL2, no p5) that the brushes use.
declare module 'p5.brush/standalone' {
  export interface TipSurface {
    drawingContext: CanvasRenderingContext2D;
  }
  export interface BrushParams {
    type: 'default' | 'custom' | 'marker' | 'spray' | 'image';
    weight: number;
    scatter: number;
    sharpness?: number;
    grain?: number;
    opacity: number;
    spacing: number;
    pressure: number[] | { type: 'gaussian'; curve: [number, number]; min_max: [number, number] };
    rotate: 'natural' | 'random' | 'none';
    markerTip?: boolean;
    noise?: number;
    tip?: (surface: TipSurface) => void;
  }
  export function load(target: HTMLCanvasElement | OffscreenCanvas): void;
  export function add(name: string, params: BrushParams): void;
  export function set(name: string, color: string, weight?: number): void;
  export function seed(value: number | string): void;
  export function noiseSeed(value: number | string): void;
  export function noField(): void;
  export function clear(color?: string): void;
  export function render(): void;
  export function beginShape(curvature?: number): void;
  export function vertex(x: number, y: number, pressure?: number): void;
  export function endShape(close?: boolean): void;
}
