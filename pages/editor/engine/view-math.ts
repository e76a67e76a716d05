// Pure view arithmetic: a view is [zoom, x, y]; scene (sx, sy) shows at
// canvas pixel (sx·zoom + x, sy·zoom + y).

export interface View { zoom: number; x: number; y: number }

export const IDENTITY_VIEW: View = Object.freeze({ zoom: 1, x: 0, y: 0 });
export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 8;
export const MAX_FIT_ZOOM = 4;
export const ZOOM_STEP = 1.2;
export const GRID_STEP = 24;
export const WHEEL_LINE_PIXELS = 16;
export const WHEEL_ZOOM_BASE = 0.999;

export const clamp = (value: number, lo: number, hi: number): number => Math.min(hi, Math.max(lo, value));

/** Zoom by `factor` about canvas pixel (px, py), which keeps its scene point. */
export function zoomViewAt(view: View, px: number, py: number, factor: number): View {
  const zoom = clamp(view.zoom * factor, MIN_ZOOM, MAX_ZOOM);
  const sx = (px - view.x) / view.zoom;
  const sy = (py - view.y) / view.zoom;
  return { zoom, x: px - sx * zoom, y: py - sy * zoom };
}

export interface Bounds { left: number; top: number; right: number; bottom: number }

/** The view that centres `bounds` in a canvas with `margin` pixels to spare, or identity for none. */
/** The room left around the drawing when fitting: generous on large canvases, clear of the chrome on small ones. */
export function fitMargin(width: number, height: number): number {
  return Math.min(205, 0.28 * Math.min(width, height));
}

export function fitView(bounds: Bounds | null, width: number, height: number, margin: number): View {
  if (!bounds) return { ...IDENTITY_VIEW };
  const zoom = clamp(
    Math.min((width - margin) / Math.max(1, bounds.right - bounds.left), (height - margin) / Math.max(1, bounds.bottom - bounds.top)),
    MIN_ZOOM, MAX_FIT_ZOOM,
  );
  const cx = (bounds.left + bounds.right) / 2;
  const cy = (bounds.top + bounds.bottom) / 2;
  return { zoom, x: width / 2 - cx * zoom, y: height / 2 - cy * zoom };
}

export interface WheelInput { deltaX: number; deltaY: number; deltaMode: number; ctrlKey: boolean; x: number; y: number }

/** What a wheel event does to the view; deltaMode 1 is lines, 2 is pages. */
export function wheelView(view: View, wheel: WheelInput, canvasHeight: number): View {
  if (wheel.ctrlKey) return zoomViewAt(view, wheel.x, wheel.y, WHEEL_ZOOM_BASE ** wheel.deltaY);
  const unit = wheel.deltaMode === 1 ? WHEEL_LINE_PIXELS : wheel.deltaMode === 2 ? canvasHeight : 1;
  return { zoom: view.zoom, x: view.x - wheel.deltaX * unit, y: view.y - wheel.deltaY * unit };
}

export interface TouchPair { a: { x: number; y: number }; b: { x: number; y: number } }

/** One step of a two-finger gesture: pan by the midpoint's movement, pinch about it. */
export function touchView(view: View, previous: TouchPair, current: TouchPair): View {
  const mid = (p: TouchPair) => ({ x: (p.a.x + p.b.x) / 2, y: (p.a.y + p.b.y) / 2 });
  const dist = (p: TouchPair) => Math.hypot(p.a.x - p.b.x, p.a.y - p.b.y);
  const before = mid(previous);
  const after = mid(current);
  let next: View = { zoom: view.zoom, x: view.x + after.x - before.x, y: view.y + after.y - before.y };
  const d0 = dist(previous);
  const d1 = dist(current);
  if (d0 > 10 && d1 > 10) next = zoomViewAt(next, after.x, after.y, d1 / d0);
  return next;
}
