import { defineConfig } from 'vite';

import { buildSettingDefines } from './config/build-settings.ts';

// The page lives in web/; its build lands in dist/ at the repository root, where the
// native build embeds it. The page loads its files by absolute path from /assets/, and
// every name there carries "-" and an 8-character content hash, so a changed file never
// hides behind a stale name: the entry becomes index-<hash>.js and index-<hash>.css, and a
// module loaded on demand keeps its file name (send-window-<hash>.js).
const hashedName = 'assets/[name]-[hash:8]';

export default defineConfig({
  root: 'web',
  base: '/',
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    rollupOptions: {
      output: {
        entryFileNames: `${hashedName}.js`,
        chunkFileNames: `${hashedName}.js`,
        assetFileNames: `${hashedName}[extname]`,
      },
    },
  },
  // Development builds load the page from here instead of the embedded assets.
  server: { host: '127.0.0.1', port: 1420, strictPort: true },
  // The build-time settings come from config/build-settings.env (or the environment) and
  // reach the page as import.meta.env.<NAME>.
  define: buildSettingDefines(),
});
