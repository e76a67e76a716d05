// First, so boot's reads go out before the rest is evaluated.
import './early-requests';
import { bootEditor } from './boot';
import { connectTools } from './install-tools';
import { connectAgent } from './agent/install-agent';
import './inspector/inspector.css';

performance.mark('quillmark:script');

const root = document.getElementById('app') ?? document.body.appendChild(Object.assign(document.createElement('div'), { id: 'app' }));
const editor = await bootEditor(root, {
  sampleUrl: new URL('./templates/sample.quillmark', import.meta.url).href,
  install: connectTools,
  connectAgent,
});
// End-to-end tests and benchmarks drive the page through these handles.
Object.assign(window, { __quillmarkEngine: editor.shell.engine, __quillmarkEditor: editor });
document.documentElement.dataset.booted = 'true';
performance.mark('quillmark:booted');
