import type { Rect } from './marker-raster';
import { unionRect } from './marker-raster';
import {
  STAMP_FLOATS, StampPlanner, stampReach, type NaturalMediaKind, type StampBatch,
} from './natural-media-stamps';
import { createSurface, type Surface, type Surface2D } from './surface';
import type { Point, StrokeSample } from './types';
import { drawWetBrushTip } from './wet-brush-tip';

// Pencil and wash strokes: textured stamps (natural-media-stamps.ts) drawn
// with WebGL2 into a coverage texture, only the new ones each time. Ink is
// black laid "over" a clear surface, so the coverage is exactly what 255 minus
// the luminance of the same stamps over white would be; it is coloured on
// read-back. One WebGL2 context serves every stroke of the page: contexts are
// few and slow to create.

export { PRESET_OF, naturalMediaMargin, type NaturalMediaKind, type NaturalMediaPreset } from './natural-media-stamps';

const NO_WEBGL2 = 'WebGL2 is not available.';
const TOO_LARGE = 'Natural-media stroke exceeds the available WebGL texture size.';

// A page canvas where there is a document: WebKitGTK gives WebGL2 to page canvases
// but not to OffscreenCanvas.
function createCanvas(width: number, height: number): HTMLCanvasElement | OffscreenCanvas {
  if (typeof document === 'undefined') return new OffscreenCanvas(width, height);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return canvas;
}

export function webgl2Available(): boolean {
  try {
    return createCanvas(1, 1).getContext('webgl2') !== null;
  } catch {
    return false;
  }
}

const VERTEX = `#version 300 es
layout(location = 0) in vec2 a_corner;
layout(location = 1) in vec4 a_stamp;   // x, y, radius, angle
layout(location = 2) in vec2 a_ink;     // alpha, tooth
uniform vec2 u_size;
out vec2 v_local;
out float v_radius;
out float v_alpha;
out float v_tooth;
void main() {
  float extent = a_stamp.z + 1.0;
  float c = cos(a_stamp.w);
  float s = sin(a_stamp.w);
  vec2 local = a_corner * extent;
  vec2 pos = a_stamp.xy + vec2(c * local.x - s * local.y, s * local.x + c * local.y);
  v_local = local;
  v_radius = a_stamp.z;
  v_alpha = a_ink.x;
  v_tooth = a_ink.y;
  gl_Position = vec4(pos / u_size * 2.0 - 1.0, 0.0, 1.0);
}`;

// Integer hashing keeps the paper's tooth identical on every GPU.
const NOISE = `
uniform uint u_seed;
uniform vec2 u_origin;
uniform float u_cell;
uint hash3(uvec3 v) {
  v = v * 1664525u + 1013904223u;
  v.x += v.y * v.z; v.y += v.z * v.x; v.z += v.x * v.y;
  v ^= v >> 16u;
  v.x += v.y * v.z; v.y += v.z * v.x; v.z += v.x * v.y;
  return v.x ^ v.y ^ v.z;
}
float lattice(ivec2 c, uint salt) {
  return float(hash3(uvec3(uvec2(c + 65536), u_seed ^ salt)) >> 8u) / 16777216.0;
}
float valueNoise(vec2 p, uint salt) {
  vec2 i = floor(p);
  vec2 f = p - i;
  vec2 u = f * f * (3.0 - 2.0 * f);
  ivec2 c = ivec2(i);
  return mix(mix(lattice(c, salt), lattice(c + ivec2(1, 0), salt), u.x),
             mix(lattice(c + ivec2(0, 1), salt), lattice(c + ivec2(1, 1), salt), u.x), u.y);
}
vec2 paper() { return (gl_FragCoord.xy - u_origin) / u_cell; }
`;

const PENCIL_FRAGMENT = `#version 300 es
precision highp float;
precision highp int;
in vec2 v_local;
in float v_radius;
in float v_alpha;
in float v_tooth;
uniform float u_sharpness;
out vec4 color;
${NOISE}
void main() {
  float d = length(v_local);
  float soft = max(1.0, v_radius * (1.0 - u_sharpness));
  float cover = clamp((v_radius + 0.5 - d) / soft, 0.0, 1.0);
  cover = cover * cover * (3.0 - 2.0 * cover);
  vec2 q = paper();
  float tooth = 0.68 * valueNoise(q, 0x51u) + 0.32 * valueNoise(q * 2.71 + 17.0, 0xa7u);
  float grain = smoothstep(v_tooth - 0.16, v_tooth + 0.16, tooth);
  color = vec4(0.0, 0.0, 0.0, v_alpha * cover * grain);
}`;

const WASH_FRAGMENT = `#version 300 es
precision highp float;
precision highp int;
in vec2 v_local;
in float v_radius;
in float v_alpha;
uniform sampler2D u_tip;
out vec4 color;
${NOISE}
void main() {
  vec2 q = paper();
  // A ragged rim: the tip's edge wanders with the paper.
  float r = length(v_local) / v_radius * (1.0 + 0.16 * (valueNoise(q * 0.8, 0x21u) - 0.5));
  vec2 uv = (r > 0.0 ? normalize(v_local) * r * 0.5 : vec2(0.0)) + 0.5;
  float tip = texture(u_tip, uv).r;
  // Pigment drifts to the rim of a wet stroke: a thinner middle, a darker edge.
  float pooled = mix(0.3, 1.0, smoothstep(0.3, 0.85, r));
  // And settles unevenly: a slow mottle across the wash.
  float mottle = 0.68 + 0.64 * (0.7 * valueNoise(q, 0x33u) + 0.3 * valueNoise(q * 3.1 + 5.0, 0x9cu));
  color = vec4(0.0, 0.0, 0.0, clamp(v_alpha * tip * pooled * mottle, 0.0, 1.0));
}`;

const TIP_SIZE = 128;

interface Program {
  program: WebGLProgram;
  size: WebGLUniformLocation | null;
  seed: WebGLUniformLocation | null;
  origin: WebGLUniformLocation | null;
  cell: WebGLUniformLocation | null;
  sharpness: WebGLUniformLocation | null;
  tip: WebGLUniformLocation | null;
}

/** The page's one WebGL2 context with the brush programs. */
class SharedContext {
  readonly gl: WebGL2RenderingContext;
  readonly pencil: Program;
  readonly wash: Program;
  readonly quad: WebGLBuffer;
  readonly stamps: WebGLBuffer;
  readonly vao: WebGLVertexArrayObject;
  readonly maxSize: number;
  private tipTexture: WebGLTexture | null = null;

  constructor() {
    const canvas = createCanvas(1, 1);
    const gl = canvas.getContext('webgl2', {
      alpha: true, antialias: false, depth: false, stencil: false, premultipliedAlpha: true, preserveDrawingBuffer: false,
    }) as WebGL2RenderingContext | null;
    if (!gl) throw new Error(NO_WEBGL2);
    this.gl = gl;
    this.pencil = this.link(PENCIL_FRAGMENT);
    this.wash = this.link(WASH_FRAGMENT);
    this.maxSize = Math.min(gl.getParameter(gl.MAX_TEXTURE_SIZE) as number, gl.getParameter(gl.MAX_RENDERBUFFER_SIZE) as number);
    this.quad = gl.createBuffer()!;
    gl.bindBuffer(gl.ARRAY_BUFFER, this.quad);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    this.stamps = gl.createBuffer()!;
    this.vao = gl.createVertexArray()!;
    gl.bindVertexArray(this.vao);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.quad);
    gl.enableVertexAttribArray(0);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
    gl.bindBuffer(gl.ARRAY_BUFFER, this.stamps);
    const stride = STAMP_FLOATS * 4;
    gl.enableVertexAttribArray(1);
    gl.vertexAttribPointer(1, 4, gl.FLOAT, false, stride, 0);
    gl.vertexAttribDivisor(1, 1);
    gl.enableVertexAttribArray(2);
    gl.vertexAttribPointer(2, 2, gl.FLOAT, false, stride, 16);
    gl.vertexAttribDivisor(2, 1);
    gl.bindVertexArray(null);
  }

  get lost(): boolean {
    return this.gl.isContextLost();
  }

  /** The wet brush's tip as coverage: dark in the drawn tip is dense ink. */
  tip(): WebGLTexture {
    if (this.tipTexture) return this.tipTexture;
    const canvas = createCanvas(TIP_SIZE, TIP_SIZE);
    const ctx = canvas.getContext('2d') as CanvasRenderingContext2D | null;
    if (!ctx) throw new Error(NO_WEBGL2);
    ctx.fillStyle = '#fff';
    ctx.fillRect(0, 0, TIP_SIZE, TIP_SIZE);
    ctx.translate(TIP_SIZE / 2, TIP_SIZE / 2);
    ctx.scale(TIP_SIZE / 100, TIP_SIZE / 100);
    drawWetBrushTip(ctx);
    const rgba = ctx.getImageData(0, 0, TIP_SIZE, TIP_SIZE).data;
    const coverage = new Uint8Array(TIP_SIZE * TIP_SIZE);
    for (let i = 0; i < coverage.length; i++) {
      const luminance = 0.2126 * rgba[4 * i] + 0.7152 * rgba[4 * i + 1] + 0.0722 * rgba[4 * i + 2];
      coverage[i] = Math.round(Math.min(255, Math.max(0, 255 - luminance)));
    }
    const gl = this.gl;
    const texture = gl.createTexture()!;
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8, TIP_SIZE, TIP_SIZE, 0, gl.RED, gl.UNSIGNED_BYTE, coverage);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    this.tipTexture = texture;
    return texture;
  }

  private link(fragmentSource: string): Program {
    const gl = this.gl;
    const compile = (type: number, source: string): WebGLShader => {
      const shader = gl.createShader(type)!;
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS) && !gl.isContextLost()) {
        throw new Error(`Brush shader: ${gl.getShaderInfoLog(shader)}`);
      }
      return shader;
    };
    const program = gl.createProgram()!;
    gl.attachShader(program, compile(gl.VERTEX_SHADER, VERTEX));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, fragmentSource));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost()) {
      throw new Error(`Brush shader: ${gl.getProgramInfoLog(program)}`);
    }
    const at = (name: string) => gl.getUniformLocation(program, name);
    return {
      program, size: at('u_size'), seed: at('u_seed'), origin: at('u_origin'), cell: at('u_cell'),
      sharpness: at('u_sharpness'), tip: at('u_tip'),
    };
  }
}

let shared: SharedContext | null = null;

function sharedContext(): SharedContext {
  if (!shared || shared.lost) shared = new SharedContext();
  return shared;
}

export interface RenderedRegion {
  rect: Rect;
  pixels: ImageData;
}

/**
 * One stroke's coverage surface. Feed samples with `add` as they come (surface
 * pixels); each call stamps only what the new samples complete and returns the
 * rectangle it touched; `end` adds the last half piece. `read` returns a
 * region coloured with the stroke colour.
 */
export class NaturalMediaEngine {
  readonly width: number;
  readonly height: number;
  private readonly context: SharedContext;
  private texture: WebGLTexture | null;
  private framebuffer: WebGLFramebuffer | null;
  private planner: StampPlanner | null = null;
  private touched: Rect | null = null;

  /** Throws "WebGL2 is not available." without WebGL2. */
  constructor(width: number, height: number) {
    this.width = Math.max(1, Math.round(width));
    this.height = Math.max(1, Math.round(height));
    this.context = sharedContext();
    const gl = this.context.gl;
    if (this.width > this.context.maxSize || this.height > this.context.maxSize) throw new Error(TOO_LARGE);
    this.texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, this.texture);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, this.width, this.height);
    this.framebuffer = gl.createFramebuffer();
    gl.bindFramebuffer(gl.FRAMEBUFFER, this.framebuffer);
    gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, this.texture, 0);
    const complete = gl.checkFramebufferStatus(gl.FRAMEBUFFER) === gl.FRAMEBUFFER_COMPLETE;
    gl.bindFramebuffer(gl.FRAMEBUFFER, null);
    if (!complete) {
      this.release();
      throw new Error(gl.isContextLost() ? NO_WEBGL2 : TOO_LARGE);
    }
  }

  /** Starts a stroke on a clear surface; `weight` in surface pixels. */
  begin(kind: NaturalMediaKind, seed: number, weight: number): void {
    const gl = this.bind();
    gl.clearColor(0, 0, 0, 0);
    gl.clear(gl.COLOR_BUFFER_BIT);
    this.planner = new StampPlanner(kind, seed, weight);
    this.touched = null;
  }

  /** Stamps what the new samples complete; returns the rectangle touched, if any. */
  add(samples: readonly StrokeSample[]): Rect | null {
    const planner = this.stroke();
    return this.draw(planner.add(samples));
  }

  /** Stamps the last half piece; returns the rectangle touched, if any. */
  end(): Rect | null {
    return this.draw(this.stroke().end());
  }

  /** Everything the stroke has touched so far, clipped to the surface. */
  get dirty(): Rect | null {
    return this.touched && { ...this.touched };
  }

  /** Pixels of a region (clipped to the surface) in colour `rgb`, alpha from the ink. */
  read(region: Rect, rgb: readonly [number, number, number]): RenderedRegion {
    const rect = this.clip(region) ?? { x: 0, y: 0, width: 1, height: 1 };
    const gl = this.bind();
    const pixels = new Uint8ClampedArray(rect.width * rect.height * 4);
    gl.readPixels(rect.x, rect.y, rect.width, rect.height, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    if (gl.isContextLost()) throw new Error(NO_WEBGL2);
    for (let i = 0; i < pixels.length; i += 4) {
      pixels[i] = rgb[0];
      pixels[i + 1] = rgb[1];
      pixels[i + 2] = rgb[2];
    }
    return { rect, pixels: new ImageData(pixels, rect.width, rect.height) };
  }

  /** The whole stroke at once: the same pixels as feeding it in pieces. */
  render(
    points: readonly StrokeSample[], kind: NaturalMediaKind, seed: number, weight: number, region: Rect,
    rgb: readonly [number, number, number] = [0, 0, 0],
  ): RenderedRegion {
    this.begin(kind, seed, weight);
    this.add(points);
    this.end();
    return this.read(region, rgb);
  }

  release(): void {
    const gl = this.context.gl;
    if (this.framebuffer) gl.deleteFramebuffer(this.framebuffer);
    if (this.texture) gl.deleteTexture(this.texture);
    this.framebuffer = null;
    this.texture = null;
    this.planner = null;
  }

  private stroke(): StampPlanner {
    if (!this.planner) throw new Error('The natural-media stroke has not begun.');
    return this.planner;
  }

  private bind(): WebGL2RenderingContext {
    const gl = this.context.gl;
    if (!this.framebuffer || gl.isContextLost()) throw new Error(NO_WEBGL2);
    gl.bindFramebuffer(gl.FRAMEBUFFER, this.framebuffer);
    gl.viewport(0, 0, this.width, this.height);
    return gl;
  }

  private clip(r: Rect): Rect | null {
    const x0 = Math.max(0, Math.floor(r.x));
    const y0 = Math.max(0, Math.floor(r.y));
    const x1 = Math.min(this.width, Math.ceil(r.x + r.width));
    const y1 = Math.min(this.height, Math.ceil(r.y + r.height));
    return x1 > x0 && y1 > y0 ? { x: x0, y: y0, width: x1 - x0, height: y1 - y0 } : null;
  }

  private draw(batch: StampBatch): Rect | null {
    if (batch.count === 0) return null;
    const planner = this.stroke();
    const gl = this.bind();
    const ctx = this.context;
    const program = planner.kind === 'pencil' ? ctx.pencil : ctx.wash;
    gl.useProgram(program.program);
    gl.uniform2f(program.size, this.width, this.height);
    gl.uniform1ui(program.seed, planner.seed >>> 0);
    const origin: Point = planner.origin ?? { x: 0, y: 0 };
    gl.uniform2f(program.origin, origin.x, origin.y);
    if (planner.kind === 'pencil') {
      // The tooth's cells scale with the line, so the grain keeps its look at any zoom.
      gl.uniform1f(program.cell, Math.min(2, Math.max(0.9, (4.2 * planner.weight) / planner.params.grain!)));
      gl.uniform1f(program.sharpness, planner.params.sharpness!);
    } else {
      gl.uniform1f(program.cell, Math.max(2, planner.weight * 0.9));
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, ctx.tip());
      gl.uniform1i(program.tip, 0);
    }
    gl.enable(gl.BLEND);
    gl.blendFunc(gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
    gl.bindBuffer(gl.ARRAY_BUFFER, ctx.stamps);
    gl.bufferData(gl.ARRAY_BUFFER, batch.data, gl.DYNAMIC_DRAW);
    gl.bindVertexArray(ctx.vao);
    gl.drawArraysInstanced(gl.TRIANGLE_STRIP, 0, 4, batch.count);
    gl.bindVertexArray(null);
    gl.disable(gl.BLEND);

    let minX = Infinity;
    let minY = Infinity;
    let maxX = -Infinity;
    let maxY = -Infinity;
    for (let i = 0; i < batch.count; i++) {
      const o = i * STAMP_FLOATS;
      const reach = stampReach(batch.data[o + 2]);
      minX = Math.min(minX, batch.data[o] - reach);
      minY = Math.min(minY, batch.data[o + 1] - reach);
      maxX = Math.max(maxX, batch.data[o] + reach);
      maxY = Math.max(maxY, batch.data[o + 1] + reach);
    }
    const rect = this.clip({ x: minX, y: minY, width: maxX - minX, height: maxY - minY });
    if (rect) this.touched = unionRect(this.touched, rect);
    return rect;
  }
}

/**
 * A natural-media stroke drawn as it grows, for the editor's preview and the
 * audience's mirror alike: an engine the size of the display surface plus a
 * coloured copy of what it drew. Give it the stroke's points so far (surface
 * pixels) once per frame; it stamps only what is new and copies only the
 * rectangle the new stamps touched. A last point that carries a pressure is
 * held back until a newer one arrives, because the pen may still press
 * harder on it; so every viewer of the same points draws the same pixels.
 */
export class NaturalMediaLayer {
  readonly output: Surface;
  private readonly outputCtx: Surface2D;
  private fed = 0;
  private extent: { minX: number; minY: number; maxX: number; maxY: number } | null = null;
  private seen = 0;

  constructor(
    private readonly engine: NaturalMediaEngine,
    kind: NaturalMediaKind,
    seed: number,
    /** Stroke weight in surface pixels. */
    weight: number,
    /** Margin around the points' box in surface pixels (naturalMediaMargin × pixel ratio). */
    private readonly margin: number,
    private readonly rgb: readonly [number, number, number],
  ) {
    engine.begin(kind, seed, weight);
    const surface = createSurface(engine.width, engine.height);
    this.output = surface.canvas;
    this.outputCtx = surface.ctx;
  }

  /** Draws what the points so far settle; returns the rectangle that changed. */
  update(points: readonly StrokeSample[]): Rect | null {
    this.grow(points);
    const settled = points.length > 0 && points[points.length - 1].pressure !== undefined ? points.length - 1 : points.length;
    return this.feed(points, settled);
  }

  /**
   * Draws the rest of the stroke, to its last point. A single point gets a
   * second one `secondOffset` to its right.
   */
  finish(points: readonly StrokeSample[], secondOffset: number): Rect | null {
    const all = points.length === 1 ? [points[0], { ...points[0], x: points[0].x + secondOffset }] : points;
    this.grow(all);
    const changed = this.feed(all, all.length);
    const tail = this.engine.end();
    if (tail) this.copy(tail);
    return changed && tail ? unionRect(changed, tail) : (changed ?? tail);
  }

  /** The points' box grown by the margin, clipped to the surface: what the stroke may cover. */
  get region(): Rect | null {
    if (!this.extent) return null;
    const { minX, minY, maxX, maxY } = this.extent;
    const x0 = Math.max(0, Math.floor(minX - this.margin));
    const y0 = Math.max(0, Math.floor(minY - this.margin));
    const x1 = Math.min(this.engine.width, Math.ceil(maxX + this.margin));
    const y1 = Math.min(this.engine.height, Math.ceil(maxY + this.margin));
    return x1 > x0 && y1 > y0 ? { x: x0, y: y0, width: x1 - x0, height: y1 - y0 } : null;
  }

  release(): void {
    this.engine.release();
  }

  private grow(points: readonly StrokeSample[]): void {
    for (; this.seen < points.length; this.seen++) {
      const p = points[this.seen];
      const e = this.extent;
      this.extent = e
        ? { minX: Math.min(e.minX, p.x), minY: Math.min(e.minY, p.y), maxX: Math.max(e.maxX, p.x), maxY: Math.max(e.maxY, p.y) }
        : { minX: p.x, minY: p.y, maxX: p.x, maxY: p.y };
    }
  }

  private feed(points: readonly StrokeSample[], upTo: number): Rect | null {
    if (upTo <= this.fed) return null;
    const changed = this.engine.add(points.slice(this.fed, upTo));
    this.fed = upTo;
    if (changed) this.copy(changed);
    return changed;
  }

  private copy(rect: Rect): void {
    const { rect: r, pixels } = this.engine.read(rect, this.rgb);
    this.outputCtx.putImageData(pixels, r.x, r.y);
  }
}
