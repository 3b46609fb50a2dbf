// Checks the built page in dist/ (the test script builds before it runs the tests).
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { germanTexts } from './i18n/de';
import { englishTexts } from './i18n/en';

const dist = fileURLToPath(new URL('./dist/', import.meta.url));
const built = existsSync(`${dist}index.html`);

describe.skipIf(!built)('built page', () => {
  const html = built ? readFileSync(`${dist}index.html`, 'utf8') : '';
  const assets = built ? readdirSync(`${dist}assets`) : [];

  it('holds no inline script or style', () => {
    expect(html).not.toMatch(/<script(?![^>]*\bsrc=)[^>]*>/);
    expect(html).not.toMatch(/<style|\sstyle=|\son\w+=/i);
  });

  it('has the page head, one cross-origin entry script, preloads and one style sheet', () => {
    expect(html).toMatch(/^<!DOCTYPE html>\s*<html lang="de">/);
    expect(html).toContain('<meta charset="UTF-8" />');
    expect(html).toContain('<meta name="viewport" content="width=device-width, initial-scale=1.0" />');
    expect(html).toContain('<meta name="color-scheme" content="light dark" />');
    expect(html).toContain('<title>Quillhaven</title>');
    expect(html.match(/<script type="module" crossorigin src="\/assets\/index-[\w-]{8}\.js"><\/script>/g)).toHaveLength(1);
    expect(html.match(/<link rel="stylesheet" crossorigin href="\/assets\/index-[\w-]{8}\.css">/g)).toHaveLength(1);
    expect(html).toContain('<div id="root"></div>');
  });

  it('names only files that exist, in the page, the style sheets and the chunks', () => {
    const referenced = new Set<string>();
    for (const file of ['index.html', ...assets.filter((a) => /\.(css|js)$/.test(a)).map((a) => `assets/${a}`)]) {
      const text = readFileSync(`${dist}${file}`, 'utf8');
      for (const [, path] of text.matchAll(/["'(](\/assets\/[^"')?#]+)/g)) referenced.add(path ?? '');
    }
    expect(referenced.size).toBeGreaterThan(40);
    for (const path of referenced) expect(existsSync(`${dist}${path.slice(1)}`), path).toBe(true);
  });

  it('carries 40 font files named family-subset-weight-style-tag, the icons and the licence texts', () => {
    const fonts = assets.filter((a) => /\.woff2?$/.test(a));
    expect(fonts).toHaveLength(40);
    for (const font of fonts) {
      expect(font).toMatch(/^(ibm-plex-sans|ibm-plex-sans-condensed|courier-prime)-latin(-ext)?-(400|500|600|700)-(normal|italic)-[\w-]{8}\.woff2?$/);
    }
    for (const file of [
      'icons/icon-192.png',
      'icons/icon-512.png',
      'licenses/courier-prime-OFL.txt',
      'licenses/ibm-plex-sans-OFL.txt',
      'licenses/ibm-plex-sans-condensed-OFL.txt',
    ]) {
      expect(existsSync(`${dist}${file}`), file).toBe(true);
    }
    expect(readFileSync(`${dist}licenses/courier-prime-OFL.txt`, 'utf8')).toContain('SIL Open Font License');
  });

  describe('first load', () => {
    const read = (file: string) => readFileSync(`${dist}${file}`, 'utf8');
    const chunkPath = /["'`]\.\/([\w-]+\.js)["'`]/.source;
    const staticImports = (code: string) =>
      [...code.matchAll(new RegExp(`\\b(?:import|export)\\s*(?:[\\w$*{}\\s,]+from\\s*)?${chunkPath}`, 'g'))].map((m) => `assets/${m[1]}`);
    const dynamicImports = (code: string) =>
      [...code.matchAll(new RegExp(`\\bimport\\(\\s*${chunkPath}\\s*\\)`, 'g'))].map((m) => `assets/${m[1]}`);
    const entry = /<script type="module" crossorigin src="\/(assets\/[\w-]+\.js)">/.exec(html)?.[1] ?? '';
    const closure = (from: string[]) => {
      const files = new Set<string>();
      for (const pending = [...from]; pending.length > 0; ) {
        const file = pending.pop() ?? '';
        if (files.has(file)) continue;
        files.add(file);
        pending.push(...staticImports(read(file)));
      }
      return files;
    };
    const entryLoad = built ? closure([entry]) : new Set<string>();
    // The entry loads the start at once, the routes, and the library, when the host names a
    // signed-in user, and each language's table when that language is used.
    const onDemand = /^assets\/(texts-(de|en)|LibraryView|routes)-/;
    const started = [...entryLoad].flatMap((file) => dynamicImports(read(file))).filter((file) => !onDemand.test(file));
    // The entry, the start and every chunk either imports statically: what the page runs before its first view.
    const firstLoad = new Set([...entryLoad, ...(built ? closure(started) : [])]);
    const later = assets.filter((a) => a.endsWith('.js') && !firstLoad.has(`assets/${a}`)).map((a) => `assets/${a}`);
    const namedSheets = [...html.matchAll(/<link rel="stylesheet" crossorigin href="\/(assets\/[\w-]+\.css)">/g)].map((m) => m[1] ?? '');
    // The style sheets the entry's import of the start waits for: the entry names them by indices into one list.
    const startSheets = (() => {
      if (!built) return [];
      const code = read(entry);
      const deps = JSON.parse(/\.f=(\[[^\]]*\])/.exec(code)?.[1] ?? '[]') as string[];
      const indices = new RegExp(`import\\(\`\\./${started[0]?.slice('assets/'.length)}\`\\)[^;]*?__vite__mapDeps\\(\\[([\\d,]+)\\]\\)`).exec(code)?.[1] ?? '';
      return indices.split(',').map((index) => deps[Number(index)] ?? '').filter((file) => file.endsWith('.css'));
    })();

    it('keeps the entry small and lets it load nothing but the start, the routes, the library and the text tables', () => {
      expect(started).toHaveLength(1);
      expect(started[0]).toMatch(/^assets\/start-[\w-]{8}\.js$/);
      const entryBytes = [...entryLoad].reduce((sum, file) => sum + read(file).length, 0);
      expect(entryBytes).toBeLessThan(16_000);
      expect([...entryLoad].flatMap((file) => dynamicImports(read(file))).sort()).toEqual(
        [started[0], ...later.filter((file) => onDemand.test(file))].sort(),
      );
    });

    it('preloads exactly the chunks of the first load and the language tables, the tables first, and the style sheets of the start', () => {
      const preloads = [...html.matchAll(/<link rel="modulepreload" crossorigin href="\/(assets\/[\w-]+\.js)">/g)].map((m) => m[1] ?? '');
      const tables = later.filter((file) => /^assets\/texts-(de|en)-/.test(file));
      expect(firstLoad.size).toBeGreaterThan(2);
      expect(tables).toHaveLength(2);
      expect(preloads.slice(0, 2).sort()).toEqual(tables.sort());
      expect(preloads.sort()).toEqual([...[...firstLoad].filter((file) => file !== entry), ...tables].sort());
      const sheets = new Set(namedSheets);
      expect(startSheets.length).toBeGreaterThan(0);
      for (const sheet of startSheets) expect(sheets.has(sheet), sheet).toBe(true);
    });

    it('names every style sheet once, the start’s first, so that no chunk adds one while a script is open', () => {
      const sheets = assets.filter((a) => a.endsWith('.css')).map((a) => `assets/${a}`);
      expect(sheets.length).toBeGreaterThan(10);
      expect([...namedSheets].sort()).toEqual(sheets.sort());
      // The entry's own sheet, then the start's, then the later chunks'.
      expect(namedSheets[0]).toMatch(/^assets\/index-/);
      expect(namedSheets.slice(1, 1 + startSheets.length).sort()).toEqual([...startSheets].sort());
    });

    it('leaves every chunk that its code fetches on demand out of itself', () => {
      const fetched = new Set([...firstLoad].flatMap((file) => dynamicImports(read(file))));
      // The views, the texts, the palette and the image cache at least.
      expect(fetched.size).toBeGreaterThan(6);
      expect([...fetched].filter((file) => firstLoad.has(file) && file !== started[0])).toEqual([]);
    });

    it('holds no code of the views and dialogs that the sign-in screen does not show', () => {
      const viewKeys =
        /[`'"](?:(?:library|newProject|project|folder|drafts|material|palette|projectSearch|navigator|inspector|importProject|about)\.[a-zA-Z]|workspace\.closeDialog\.|update\.required)/;
      for (const file of firstLoad) expect(viewKeys.exec(read(file))?.[0] ?? null, file).toBeNull();
      expect(later.some((file) => viewKeys.test(read(file)))).toBe(true);
    });

    it('carries no router: the sign-in screen shows whatever the address; a later chunk holds it', () => {
      const routerCheck = 'useNavigate() may be used only in the context of a <Router> component.';
      for (const file of firstLoad) expect(read(file).includes(routerCheck), file).toBe(false);
      expect(later.some((file) => read(file).includes(routerCheck))).toBe(true);
    });

    it('carries no accessible button, tooltip or toggle: its buttons are plain; later chunks hold them', () => {
      // The default class names of the accessible controls name each control's code.
      const controls = ['react-aria-Button', 'react-aria-Tooltip', 'react-aria-ToggleButton'];
      for (const file of firstLoad) expect(controls.filter((name) => read(file).includes(name)), file).toEqual([]);
      for (const name of controls) expect(later.some((file) => read(file).includes(name)), name).toBe(true);
    });

    it('carries no reply record and no record library; later chunks hold them', () => {
      // Field names that only the records of the library and the app information spell out, and
      // a type name of the record library.
      const fields = ['lastEditedDocumentTitle', 'legacyLibraryPending', 'ZodObject'];
      for (const file of firstLoad) expect(fields.filter((field) => read(file).includes(field)), file).toEqual([]);
      for (const field of fields) expect(later.some((file) => read(file).includes(field)), field).toBe(true);
    });

    it('carries no collaboration provider, nor does the library; a later chunk holds it', () => {
      // An error text of the provider's shared connection.
      const probe = 'Cannot attach two providers with the same effective name';
      const library = later.filter((file) => /^assets\/LibraryView-/.test(file));
      expect(library).toHaveLength(1);
      for (const file of [...firstLoad, ...closure(library)]) expect(read(file).includes(probe), file).toBe(false);
      expect(later.filter((file) => read(file).includes(probe))).toHaveLength(1);
    });

    it('carries no text table; each language has a chunk of its own with only its texts', () => {
      // One text of the tables themselves and one of an area's file, in each language.
      const probes = {
        de: [germanTexts.app.startupError, germanTexts.beats.title],
        en: [englishTexts.app.startupError, englishTexts.beats.title],
      };
      const all = [...probes.de, ...probes.en];
      expect(new Set(all).size).toBe(4);
      for (const file of firstLoad) expect(all.filter((text) => read(file).includes(text)), file).toEqual([]);
      for (const [language, other] of [['de', 'en'], ['en', 'de']] as const) {
        const holding = later.filter((file) => probes[language].some((text) => read(file).includes(text)));
        expect(holding, language).toHaveLength(1);
        const code = read(holding[0] ?? '');
        expect([...probes[language], ...probes[other]].map((text) => code.includes(text)), language).toEqual([true, true, false, false]);
      }
    });
  });
});
