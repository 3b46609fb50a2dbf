import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig, type Plugin } from 'vitest/config';
import { noticesPlugin } from './shell/controls/noticesPlugin';

const fontsource = fileURLToPath(new URL('./node_modules/@fontsource', import.meta.url));

// The three font families ship their SIL Open Font License texts; the program carries them
// beside the font files under fixed names.
const fontLicenses: Record<string, string> = {
  'licenses/courier-prime-OFL.txt': 'courier-prime',
  'licenses/ibm-plex-sans-OFL.txt': 'ibm-plex-sans',
  'licenses/ibm-plex-sans-condensed-OFL.txt': 'ibm-plex-sans-condensed',
};

function fontLicenseFiles(): Plugin {
  return {
    name: 'quillhaven-font-licenses',
    apply: 'build',
    generateBundle() {
      for (const [fileName, family] of Object.entries(fontLicenses)) {
        this.emitFile({
          type: 'asset',
          fileName,
          source: readFileSync(`${fontsource}/${family}/LICENSE`, 'utf8'),
        });
      }
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [react(), fontLicenseFiles(), noticesPlugin(fileURLToPath(new URL('.', import.meta.url)))],
  resolve: {
    alias: { '@fontsource-files': fontsource },
  },
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    // Everything stays a file of its own: the host serves each from its asset table and
    // hashes every script for the page's security policy.
    assetsInlineLimit: 0,
    sourcemap: false,
    target: 'es2022',
    rolldownOptions: {
      output: {
        // The texts and the branding record travel in a chunk of their own, preloaded by the page.
        codeSplitting: {
          groups: [{ name: 'i18n', test: /[\\/]ui[\\/]i18n[\\/]/ }],
        },
      },
    },
  },
  preview: { host: '127.0.0.1', strictPort: false },
  test: {
    environment: 'node',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    // The office conversion checks start LibreOffice; scripts/test.sh runs them as a set of their own.
    exclude: ['node_modules/**', 'dist/**', ...(process.env.QH_OFFICE_TESTS === '1' ? [] : ['**/*.office.test.ts'])],
    // CI machines may have two cores busy with the C++ build; no test measures time.
    testTimeout: 20_000,
  },
});
