import { FabricImage, FabricObject, Textbox, controlsUtils } from 'fabric';

let applied = false;

const CONTROL_COORDS = Symbol('controlCoords');
type ControlCoords = FabricObject['oCoords'];
/** Control positions per object: null when stale, computed on first read. */
type WithControlCoords = FabricObject & { [CONTROL_COORDS]?: ControlCoords | null };

/**
 * The library works out all nine control positions of every object whenever
 * its coordinates are set, though only the object under the pointer or in
 * the selection ever reads them: a 10,000-object load spent ~0.7 s there.
 * They are now worked out when read, from the geometry at that moment.
 */
function lazyControlCoords(): void {
  Object.defineProperty(FabricObject.prototype, 'oCoords', {
    configurable: true,
    get(this: WithControlCoords) {
      if (this[CONTROL_COORDS] === null) this[CONTROL_COORDS] = this.calcOCoords();
      return this[CONTROL_COORDS];
    },
    set(this: WithControlCoords, value: ControlCoords) {
      this[CONTROL_COORDS] = value;
    },
  });
  FabricObject.prototype.setCoords = function setCoords(this: WithControlCoords) {
    this.aCoords = this.calcACoords();
    if (this.canvas) this[CONTROL_COORDS] = null;
  };
}

/**
 * Per-object bitmap caches cost far more than they save here: with software
 * GL, 1,000 cached paths took ~800 ms a frame against ~25 ms drawn directly
 * (bench/engine). Images keep their cache; it also tells a pasted image from
 * a raster stroke (which turns it off).
 */
export function applyRenderDefaults(): void {
  if (applied) return;
  applied = true;
  FabricObject.ownDefaults.objectCaching = false;
  FabricImage.ownDefaults.objectCaching = true;
  // The library builds nine fresh control handlers for every object; nothing
  // here customises them per object (visibility lives on the object), so one
  // set per class spares a load of ten thousand objects ~180,000 allocations.
  const objectControls = controlsUtils.createObjectDefaultControls();
  const textboxControls = controlsUtils.createTextboxDefaultControls();
  FabricObject.createControls = () => ({ controls: objectControls });
  Textbox.createControls = () => ({ controls: textboxControls });
  lazyControlCoords();
}
