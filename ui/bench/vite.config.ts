/**
 * Build of the benchmark page: the interface's own plugins and aliases over bench/index.html,
 * always in production mode, written to the folder the runner names with --outDir (by default a
 * folder in the system's temporary directory). The app's build (ui/vite.config.ts, ui/dist) is
 * left alone.
 */
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vite';
import { noticesPlugin } from '../shell/controls/noticesPlugin';

const ui = fileURLToPath(new URL('..', import.meta.url));

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: '/',
  mode: 'production',
  logLevel: 'warn',
  plugins: [react(), noticesPlugin(ui)],
  resolve: {
    alias: { '@fontsource-files': `${ui}node_modules/@fontsource` },
  },
  build: {
    outDir: join(tmpdir(), 'quillhaven-ui-bench'),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
    target: 'es2022',
    reportCompressedSize: false,
    // One chunk on purpose: the page is never shipped.
    chunkSizeWarningLimit: 10_000,
  },
});
