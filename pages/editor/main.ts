// First, so boot's reads go out before the rest is evaluated.
import './early-requests';
import { bootEditor } from './boot';
import { connectTools } from './install-tools';
import { connectAgent } from './agent/install-agent';
import { encodePng } from './export/png-encoder';
import { renderExportPngFile } from './export/renderers';
import './inspector/inspector.css';

performance.mark('quillmark:script');

const root = document.getElementById('app') ?? document.body.appendChild(Object.assign(document.createElement('div'), { id: 'app' }));
const editor = await bootEditor(root, {
  sampleUrl: new URL('./templates/sample.quillmark', import.meta.url).href,
  install: connectTools,
  connectAgent,
});
// End-to-end tests and benchmarks drive the page through these handles.
// The PNG path too: its worker is a file of the built pages, which a benchmark's own bundle lacks.
Object.assign(window, {
  __quillmarkEngine: editor.shell.engine, __quillmarkEditor: editor, __quillmarkPng: { encodePng, renderExportPngFile },
});
document.documentElement.dataset.booted = 'true';
performance.mark('quillmark:booted');
