import { resolve } from 'node:path';
import { defineConfig } from 'vite';

// The relay service origin is a build-time setting; the host's content
// security policy reads the same value from CMake.
const root = resolve(import.meta.dirname);

export default defineConfig({
  root,
  base: './',
  define: {
    __QUILLMARK_RELAY_ORIGIN__: JSON.stringify(`https://${process.env.QUILLMARK_RELAY_HOST || 'relay.quillmark.app'}`),
  },
  build: {
    outDir: resolve(root, 'dist'),
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
    rollupOptions: {
      input: {
        index: resolve(root, 'index.html'),
        settings: resolve(root, 'settings.html'),
        audience: resolve(root, 'audience.html'),
      },
    },
  },
});
