import { applyPatch, deepClone } from 'fast-json-patch';
import type { SceneUpdate } from '../present/scene-types';
import { ASSET_PREFIX, IMAGE_DATA_URL, mapAssetStrings, type PublicFrame, type PublicSnapshot } from './public-scene';

const DIGEST = /^[0-9a-f]{64}$/;

export class FrameError extends Error {}

/**
 * A viewer's copy of the presenter's scene: resets replace it, patches must
 * follow the revision they were made from, assets come and go by digest.
 */
export class PublicSceneState {
  private scene: PublicSnapshot | null = null;
  private revision = 0;
  private assets = new Map<string, string>();

  get current(): PublicSnapshot | null { return this.scene; }
  get lastRevision(): number { return this.revision; }

  /** Applies a decoded frame; throws `FrameError` when it does not fit (a reset is needed). */
  apply(frame: PublicFrame): void {
    if (frame === null || typeof frame !== 'object' || frame.version !== 2 || !Number.isSafeInteger(frame.revision)) throw new FrameError('Invalid frame');
    const assets = frame.reset ? new Map<string, string>() : new Map(this.assets);
    for (const [digest, url] of Object.entries(frame.assets ?? {})) {
      if (DIGEST.test(digest) && typeof url === 'string' && IMAGE_DATA_URL.test(url)) assets.set(digest, url);
    }
    for (const digest of frame.dropAssets ?? []) assets.delete(digest);
    let scene: PublicSnapshot;
    if (frame.reset) {
      if (!frame.scene || typeof frame.scene !== 'object') throw new FrameError('Reset without a scene');
      scene = frame.scene;
    } else {
      if (!this.scene || frame.baseRevision !== this.revision || !Array.isArray(frame.ops)) throw new FrameError('Patch out of order');
      try {
        scene = applyPatch(deepClone(this.scene), frame.ops, true, false).newDocument as PublicSnapshot;
      } catch {
        throw new FrameError('Patch does not apply');
      }
    }
    this.scene = scene;
    this.assets = assets;
    this.revision = frame.revision;
  }

  /** The scene with asset references replaced by their data (unknown ones left empty). */
  resolved(): PublicSnapshot | null {
    if (!this.scene) return null;
    return mapAssetStrings(this.scene, (text) => (text.startsWith(ASSET_PREFIX) ? this.assets.get(text.slice(ASSET_PREFIX.length)) ?? '' : text)) as PublicSnapshot;
  }
}

/** The shared receiver's message for a scene: a baseline, viewed as the presenter sees it, or zoomed by the viewer. */
export function sceneUpdateOf(scene: PublicSnapshot, revision: number, look: { zoom: number; dx: number; dy: number } = { zoom: 1, dx: 0, dy: 0 }): SceneUpdate {
  const { viewport } = scene;
  const zoom = viewport.zoom * look.zoom;
  const dark = scene.background.endsWith('-dark');
  return {
    revision, reset: true,
    view: {
      zoom,
      x: viewport.width / 2 - viewport.x * zoom + look.dx,
      y: viewport.height / 2 - viewport.y * zoom + look.dy,
      width: viewport.width, height: viewport.height,
      background: scene.background.replace(/-dark$/, ''), appearance: dark ? 'dark' : 'light',
    },
    order: scene.order, objects: scene.objects, extras: {}, stroke: null, pointer: null,
  };
}
