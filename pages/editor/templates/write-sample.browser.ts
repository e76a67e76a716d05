// Writes sample.quillmark from the sample's builder, through the engine
// (connector routes and labels as the editor makes them). Run by
// scripts/make-sample.sh, never by the test command.
import { expect, it } from 'vitest';
import { commands } from 'vitest/browser';
import { mountHarness, settle } from '../../test-support/engine-harness';
import { buildSampleObjects } from './sample-drawing';

it('writes the sample drawing', async () => {
  const h = mountHarness('select');
  await document.fonts.ready;
  const objects = await buildSampleObjects();
  h.engine.canvas.add(...objects);
  h.engine.rederiveColors(objects);
  h.engine.commit();
  await settle();
  const { viewport: _viewport, ...doc } = h.engine.documentSnapshot();
  const text = JSON.stringify(doc);
  expect(text.length).toBeGreaterThan(1000);
  await commands.writeFile('editor/templates/sample.quillmark', text);
  h.dispose();
});
