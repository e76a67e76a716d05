import { FabricImage, FabricObject, Textbox, controlsUtils } from 'fabric';

let applied = false;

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
}
