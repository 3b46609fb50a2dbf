// Checks the built page in dist/ (the test script builds before it runs the tests).
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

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
    expect(html).toMatch(/<link rel="modulepreload" crossorigin href="\/assets\/i18n-[\w-]{8}\.js">/);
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
});
