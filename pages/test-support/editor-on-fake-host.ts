// The editor page booted on a fake host, for page tests: each test starts with
// a new host, an empty #app and cleared local storage, and its editor is
// disposed after it.

import { afterEach, beforeEach, vi } from 'vitest';
import { bootEditor, type BootedEditor, type BootOptions } from '../editor/boot';
import { FakeHost } from './fake-host';

export interface EditorOnFakeHost {
  readonly host: FakeHost;
  readonly editor: BootedEditor | undefined;
  boot(): Promise<BootedEditor>;
}

export function editorOnFakeHost(options: BootOptions = {}): EditorOnFakeHost {
  let host = new FakeHost();
  let editor: BootedEditor | undefined;
  beforeEach(() => {
    localStorage.clear();
    host = new FakeHost();
    host.install();
    document.body.innerHTML = '<div id="app"></div>';
  });
  afterEach(() => {
    editor?.dispose();
    editor = undefined;
    localStorage.clear();
    vi.useRealTimers();
  });
  return {
    get host() { return host; },
    get editor() { return editor; },
    async boot() {
      editor = await bootEditor(document.getElementById('app')!, options);
      return editor;
    },
  };
}
