import { resolve } from 'node:path';
import { defineConfig } from 'vite';

// The public viewer page is served by the relay service under /live/, from its own
// folder (the relay's --web-root), not from the application's pages.
const pages = resolve(import.meta.dirname);
const root = resolve(pages, 'live');

export default defineConfig({
  root,
  base: '/live/',
  publicDir: false,
  build: {
    outDir: resolve(pages, 'dist-live'),
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    rollupOptions: {
      input: { index: resolve(root, 'index.html') },
    },
  },
});
