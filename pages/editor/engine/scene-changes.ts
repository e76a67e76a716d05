import { ActiveSelection, type Canvas, type FabricObject } from 'fabric';

/** What changed since the last `take`: some objects, or everything (load, undo, commit). */
export type TakenChanges = { all: true } | { all: false; objects: FabricObject[] };

const OBJECT_STEPS = ['object:moving', 'object:scaling', 'object:rotating', 'object:skewing', 'object:resizing', 'object:modified'] as const;

/**
 * Counts changes of the scene's objects and remembers which objects they
 * touched, so that a reader (the live presentation) can look at just those
 * instead of serialising the whole drawing every frame. Objects added since
 * the last full change stay in view: tool previews reshape them without any
 * event.
 */
export class SceneChanges {
  private count = 0;
  private everything = true;
  private readonly touched = new Set<FabricObject>();
  private readonly provisional = new Set<FabricObject>();
  private readonly offs: (() => void)[] = [];

  constructor(canvas: Canvas) {
    this.offs.push(
      canvas.on('object:added', ({ target }) => {
        this.provisional.add(target);
        this.touch(target);
      }),
      canvas.on('object:removed', ({ target }) => {
        this.provisional.delete(target);
        this.touched.delete(target);
        this.count += 1;
      }),
    );
    for (const step of OBJECT_STEPS) this.offs.push(canvas.on(step, ({ target }) => this.touch(target)));
  }

  /** Rises with every change of the scene's objects. */
  get counter(): number { return this.count; }

  /** Objects changed in ways no event reports (a tool's live preview): look again at the provisional ones. */
  bump(): void {
    this.count += 1;
  }

  /** Anything may have changed. */
  all(): void {
    this.count += 1;
    this.everything = true;
    this.touched.clear();
    this.provisional.clear();
  }

  /** `objects`, added by an edit now complete, take their final shape: read once more, then only when changed. */
  settle(objects: readonly FabricObject[]): void {
    this.count += 1;
    for (const object of objects) {
      this.provisional.delete(object);
      if (!this.everything) this.touched.add(object);
    }
  }

  touch(target: FabricObject): void {
    this.count += 1;
    if (this.everything) return;
    if (target instanceof ActiveSelection) for (const child of target.getObjects()) this.touched.add(child);
    else this.touched.add(target);
  }

  take(): TakenChanges {
    if (this.everything) {
      this.everything = false;
      return { all: true };
    }
    const objects = new Set([...this.touched, ...this.provisional]);
    this.touched.clear();
    return { all: false, objects: [...objects] };
  }

  dispose(): void {
    for (const off of this.offs) off();
  }
}
