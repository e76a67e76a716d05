/**
 * Freehand strokes: the pen's five brushes and the eraser.
 *
 * The pen and eraser tools drive one `BrushStroke` per pointer press:
 *
 *   const stroke = new BrushStroke({ kind, color, width }, viewport);
 *   stroke.begin({ x, y, pointerType, pressure, timeStamp });  // scene units
 *   stroke.add(...coalescedMoves);           // true when a sample was kept
 *   stroke.drawPreview(topContext);          // once per frame; eraser: on the main context after the scene
 *   stroke.audienceStroke();                 // the live stroke record (getAudienceStroke)
 *   const objects = await stroke.finish();   // [] for a click; else one Fabric object to add
 *   stroke.cancel();                         // Escape, blur, a second touch
 *
 * `viewport` is the view transform at pointer down (scene → canvas CSS pixels),
 * the canvas size in CSS pixels and the device pixel ratio; a stroke keeps it
 * to the end. `kind` is a brush kind or "eraser" (whose width is doubled here).
 * Finished objects carry `driftpadKind` "stroke", `driftpadBrushKind`,
 * `driftpadColor` and `driftpadBaseWidth` (eraser paths carry none and are
 * neither selectable nor evented); the caller announces, adds and commits
 * them and sets the colour token. Pencil and wash need WebGL2; without it, or
 * when rasterising fails, they fall back to vector paths with a console
 * warning, as the marker does.
 *
 * The pure parts are exported for the live-stroke mirror of the audience
 * pages: the smoothed path, the fountain outline, the marker rasteriser and
 * the natural-media layer (a stroke's points so far in surface pixels, once
 * per frame; it stamps only what is new, and draws what the editor draws for
 * the same points and seed).
 */
export { BrushStroke, ERASER_COLOR } from './stroke';
export type { BrushStyle, BrushViewport, StrokeInput, StrokeOptions } from './stroke';
export { fountainShape, fillFountainShape, toSvgPathData } from './fountain';
export type { FountainShape } from './fountain';
export { MarkerRaster, markerPixelRatio } from './marker-raster';
export { NaturalMediaEngine, NaturalMediaLayer, naturalMediaMargin, webgl2Available } from './natural-media';
export { smoothStrokePath, traceMidpointCurve } from './vector-path';
export { pointerPressure, samplingRule } from './sampling';
export { BRUSH_KINDS } from './types';
export type { BrushKind, LiveStroke, StrokeKind, StrokeSample, ViewTransform } from './types';
