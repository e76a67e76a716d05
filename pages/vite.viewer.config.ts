import { resolve } from 'node:path';
import { defineConfig } from 'vite';

// The LAN viewer page is served by the LAN server under three fixed names
// (/, /viewer.js, /viewer.css), so it is built on its own as one script and one
// stylesheet with stable file names.
const root = resolve(import.meta.dirname);

export default defineConfig({
  root,
  base: '/',
  publicDir: false,
  build: {
    outDir: resolve(root, 'dist/viewer'),
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    modulePreload: false,
    cssCodeSplit: false,
    rollupOptions: {
      input: { viewer: resolve(root, 'viewer.html') },
      output: {
        inlineDynamicImports: true,
        entryFileNames: 'viewer.js',
        assetFileNames: (asset) => (asset.names?.some((name) => name.endsWith('.css')) ? 'viewer.css' : 'viewer-[name][extname]'),
      },
    },
  },
});
