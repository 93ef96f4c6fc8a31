import { defineConfig } from 'vite';

// The page lives in web/; its build lands in dist/ at the repository root, where the
// native build embeds it.
export default defineConfig({
  root: 'web',
  build: { outDir: '../dist', emptyOutDir: true },
});
