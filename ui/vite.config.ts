import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { availableParallelism } from 'node:os';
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

// Each area's text file holds both languages. The German and the English table import it under
// a query of their own, so the build sees two modules and keeps in each only the half that table
// reads: each language's table is a chunk with its own texts only.
const languageTables = /[\\/]i18n[\\/](de|en)\.ts$/;

function textsPerLanguage(): Plugin {
  return {
    name: 'quillhaven-texts-per-language',
    apply: 'build',
    enforce: 'pre',
    async resolveId(source, importer, options) {
      const language = importer === undefined ? undefined : languageTables.exec(importer)?.[1];
      if (language === undefined || !/^\.\/\w+Texts$/.test(source)) return null;
      const resolved = await this.resolve(source, importer, { ...options, skipSelf: true });
      return resolved ? `${resolved.id}?texts=${language}` : null;
    },
  };
}

// The entry loads the start with a dynamic import, so that it can ask the host for the start's
// first replies before the start's code has run. The page names the start's chunks and their
// style sheets itself, so they load beside the entry rather than after it.
const startModule = fileURLToPath(new URL('./app/start.tsx', import.meta.url));

function preloadStart(): Plugin {
  return {
    name: 'quillhaven-preload-start',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, { bundle }) {
        if (!bundle) return [];
        const chunks = new Map(
          Object.values(bundle).flatMap((output) => (output.type === 'chunk' ? [[output.fileName, output] as const] : [])),
        );
        const entry = [...chunks.values()].find((chunk) => chunk.isEntry);
        const start = [...chunks.values()].find((chunk) => chunk.facadeModuleId === startModule);
        if (!entry || !start) throw new Error('The built page has no entry or no start chunk.');
        // The entry's own static imports are named by the build already.
        const named = new Set<string>();
        for (const pending = [entry.fileName]; pending.length > 0; ) {
          const file = pending.pop() ?? '';
          if (named.has(file)) continue;
          named.add(file);
          pending.push(...(chunks.get(file)?.imports ?? []));
        }
        const scripts: string[] = [];
        const sheets = new Set<string>();
        for (const pending = [start.fileName]; pending.length > 0; ) {
          const file = pending.pop() ?? '';
          const chunk = chunks.get(file);
          if (!chunk || named.has(file)) continue;
          named.add(file);
          scripts.push(file);
          for (const sheet of chunk.viteMetadata?.importedCss ?? []) sheets.add(sheet);
          pending.push(...chunk.imports);
        }
        // The entry asks for the table of the system's language before the start's code has run.
        // Named first, each table is fetched and parsed before the start's code instead of after
        // it, so the start finds its texts in; the other language's table costs a fetch and a
        // parse, and is never run.
        const tables = [...chunks.values()].filter((chunk) => /^texts-(de|en)$/.test(chunk.name)).map((chunk) => chunk.fileName);
        if (tables.length !== 2) throw new Error('The built page has no chunk for each language table.');
        scripts.unshift(...tables.filter((file) => !named.has(file)));
        // Every later chunk's style sheet is named after the start's, in the order the page would
        // load them (a chunk's imports before it, what it loads later after it): a sheet added
        // while a long script is open makes the page work out the style and layout of every drawn
        // line again (the inspector's first section stalled a 600-page script's opening by 450 ms).
        // Named here, the page finds each one in and adds none later.
        const ordered = new Set<string>();
        const visit = (file: string) => {
          const chunk = chunks.get(file);
          if (!chunk || ordered.has(file)) return;
          ordered.add(file);
          chunk.imports.forEach(visit);
          if (file !== entry.fileName) for (const sheet of chunk.viteMetadata?.importedCss ?? []) sheets.add(sheet);
          chunk.dynamicImports.forEach(visit);
        };
        visit(entry.fileName);
        const unnamed = Object.keys(bundle).filter((file) => file.endsWith('.css') && !sheets.has(file) && !entry.viteMetadata?.importedCss.has(file));
        if (unnamed.length > 0) throw new Error(`The built page loads no chunk with the style sheets ${unnamed.join(', ')}.`);
        return [
          ...scripts.map((file) => ({ tag: 'link', attrs: { rel: 'modulepreload', crossorigin: true, href: `/${file}` }, injectTo: 'head' as const })),
          ...[...sheets].map((file) => ({ tag: 'link', attrs: { rel: 'stylesheet', crossorigin: true, href: `/${file}` }, injectTo: 'head' as const })),
        ];
      },
    },
  };
}

// The libraries that write and read PDFs and the script faces are most of three megabytes of code;
// a page that shows a script loads them when a PDF is made or read, and the calendar and the date
// field (a few hundred kilobytes with their calendar systems) when a view or dialog that asks for a
// date is shown. The build fails when the page's start or its workspace reaches one of them through
// static imports.
const workspaceModule = fileURLToPath(new URL('./app/workspace.tsx', import.meta.url));
const loadedOnUse =
  /[\\/]node_modules[\\/](pdf-lib|@pdf-lib[\\/]fontkit|pdfjs-dist)[\\/]|[\\/]export[\\/]fonts[\\/]faceData\.|[\\/]react-aria-components[\\/]dist[\\/]private[\\/](Calendar|DatePicker|DateField)\.|[\\/]production[\\/]DateInput\./;

function writersLoadedOnUse(): Plugin {
  return {
    name: 'quillhaven-writers-loaded-on-use',
    apply: 'build',
    generateBundle(_options, bundle) {
      const chunks = new Map(Object.values(bundle).flatMap((output) => (output.type === 'chunk' ? [[output.fileName, output] as const] : [])));
      const roots = [...chunks.values()].filter((chunk) => chunk.isEntry || chunk.facadeModuleId === startModule || chunk.facadeModuleId === workspaceModule);
      if (!roots.some((chunk) => chunk.facadeModuleId === workspaceModule)) throw new Error('The built page has no workspace chunk.');
      const seen = new Set<string>();
      for (const pending = roots.map((chunk) => chunk.fileName); pending.length > 0; ) {
        const file = pending.pop() ?? '';
        const chunk = chunks.get(file);
        if (!chunk || seen.has(file)) continue;
        seen.add(file);
        const heavy = chunk.moduleIds.find((id) => loadedOnUse.test(id));
        if (heavy !== undefined) throw new Error(`The page's start or workspace loads ${heavy} (in ${file}) before it is used; import it where it is used.`);
        pending.push(...chunk.imports);
      }
    },
  };
}

// The router's package exports name only its development build, which warns of misuse at run time;
// the build takes the production build it ships beside it, the same code without the warnings.
const routerProduction = fileURLToPath(new URL('./node_modules/react-router/dist/production/index.mjs', import.meta.url));

function routerProductionBuild(): Plugin {
  return {
    name: 'quillhaven-router-production',
    apply: 'build',
    enforce: 'pre',
    resolveId: (source) => (source === 'react-router' ? routerProduction : null),
  };
}

// Under Vitest, `import { A, B as C } from '<package>'` becomes one import per name from the file
// `target` gives for it, where a package's index would load every module it has (an import with a
// name `target` cannot place stays whole). After the TypeScript transform: the type-only names are
// gone by then. Each import stays on the lines it took, so the source map still fits.
function importsByFile(name: string, packages: string[], target: (pkg: string, name: string) => string | undefined): Plugin {
  const pattern = new RegExp(`import\\s*\\{([^}]*)\\}\\s*from\\s*["'](${packages.join('|')})["'];?`, 'g');
  return {
    name,
    enforce: 'post',
    transform(code, id) {
      if (id.includes('/node_modules/') || !packages.some((pkg) => code.includes(pkg))) return null;
      const replaced = code.replace(pattern, (whole, list: string, pkg: string) => {
        const parts = list.split(',').map((part) => part.trim()).filter((part) => part !== '').map((part) => {
          const [imported = '', local = imported] = part.split(/\s+as\s+/);
          return { imported, local, file: target(pkg, imported) };
        });
        if (parts.length === 0 || parts.some((part) => part.file === undefined)) return whole;
        const lines = parts.map(({ imported, local, file }) => `import { ${imported} as ${local} } from '${file}';`);
        return lines.join(' ') + '\n'.repeat(whole.split('\n').length - 1);
      });
      return replaced === code ? null : { code: replaced, map: null };
    },
  };
}

// The icon package's index loads all of its some 4,500 modules, which under Vitest costs every test
// file one and a half seconds of a slow core; the build keeps the index, which it tree-shakes.
const iconFiles = fileURLToPath(new URL('./node_modules/@phosphor-icons/react/dist/csr', import.meta.url));

function iconsByFile(): Plugin {
  return importsByFile('quillhaven-icons-by-file', ['@phosphor-icons/react'], (_pkg, icon) => {
    const file = [icon, icon.replace(/Icon$/, '')].find((candidate) => candidate !== '' && existsSync(`${iconFiles}/${candidate}.es.js`));
    return file === undefined ? undefined : `@phosphor-icons/react/dist/csr/${file}`;
  });
}

// The same for the component packages: each index loads all of its components or hooks, half a
// second or more for every test file that uses one. Each one's own entry point loads the same
// modules the index does for it, so contexts and state are the ones the index would give.
function componentsByFile(): Plugin {
  const entries = new Map<string, Map<string, string>>();
  // The entry point that exports each name, from the package's entry files.
  const entryOf = (pkg: string) => {
    let fileOf = entries.get(pkg);
    if (fileOf) return fileOf;
    fileOf = new Map();
    const folder = fileURLToPath(new URL(`./node_modules/${pkg}/dist/exports`, import.meta.url));
    for (const file of readdirSync(folder)) {
      const entry = /^(\w+)\.mjs$/.exec(file)?.[1];
      if (entry === undefined || entry === 'index') continue;
      for (const list of readFileSync(`${folder}/${file}`, 'utf8').matchAll(/^export\s*\{([^}]*)\}/gm)) {
        for (const part of (list[1] ?? '').split(',')) {
          const exported = part.trim().split(/\s+as\s+/).at(-1) ?? '';
          if (exported !== '' && !fileOf.has(exported)) fileOf.set(exported, entry);
        }
      }
    }
    entries.set(pkg, fileOf);
    return fileOf;
  };
  return importsByFile('quillhaven-components-by-file', ['react-aria-components', 'react-aria'], (pkg, component) => {
    const entry = entryOf(pkg).get(component);
    return entry === undefined ? undefined : `${pkg}/${entry}`;
  });
}

export default defineConfig({
  base: '/',
  plugins: [
    react(),
    routerProductionBuild(),
    textsPerLanguage(),
    fontLicenseFiles(),
    preloadStart(),
    writersLoadedOnUse(),
    noticesPlugin(fileURLToPath(new URL('.', import.meta.url))),
    ...(process.env.VITEST ? [iconsByFile(), componentsByFile()] : []),
  ],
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
        // Each language's texts travel in a chunk of their own.
        codeSplitting: {
          groups: [
            { name: 'texts-de', test: /[\\/]ui[\\/]i18n[\\/](de\.ts|\w+Texts\.ts\?texts=de)$/ },
            { name: 'texts-en', test: /[\\/]ui[\\/]i18n[\\/](en\.ts|\w+Texts\.ts\?texts=en)$/ },
          ],
        },
      },
    },
  },
  // The import's worker loads its readers in chunks of their own, as the page does.
  worker: { format: 'es' },
  preview: { host: '127.0.0.1', strictPort: false },
  test: {
    environment: 'node',
    include: ['**/*.test.ts', '**/*.test.tsx'],
    // The office conversion checks start LibreOffice; scripts/test.sh runs them as a set of their own.
    exclude: ['node_modules/**', 'dist/**', ...(process.env.QH_OFFICE_TESTS === '1' ? [] : ['**/*.office.test.ts'])],
    // CI machines may have two cores busy with the C++ build; no test measures time.
    testTimeout: 20_000,
    // Vitest keeps a core for itself by default, which on two cores leaves one worker and the other
    // core idle most of the run; its own share is small once the modules are transformed.
    maxWorkers: Math.max(2, availableParallelism() - 1),
    // Only under Vitest: the build need not load Vitest's runner. QH_SLOWEST_TESTS=N prints the N
    // slowest tests at the end, with the share of their limit they took.
    ...(process.env.VITEST
      ? {
          sequence: { sequencer: (await import('./vitestOrder')).SlowFirstSequencer },
          ...(Number(process.env.QH_SLOWEST_TESTS) > 0
            ? { reporters: ['default', new (await import('./vitestSlowest')).SlowestTestsReporter(Number(process.env.QH_SLOWEST_TESTS))] }
            : {}),
        }
      : {}),
  },
});
