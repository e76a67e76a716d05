/**
 * The inspector panel's contents.
 *
 *   const inspector = mountInspector(panelBody, engine);  // refreshes itself
 *   styleSummary(engine)                                  // the dock's style button
 */
export { mountInspector, FILL_SWATCHES, FONT_CHOICES, WIDTH_PRESETS, type Inspector } from './inspector';
export { inspectorModel, type InspectorModel } from './model';
export { styleSummary, type StyleSummary } from './summary';
