import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));
const globalCss = readFileSync(here('./global.css'), 'utf8');
const fontsCss = readFileSync(here('./fonts.css'), 'utf8');

/** The custom properties a rule block defines, by name. */
function tokensOf(selector: string): Map<string, string> {
  const start = globalCss.indexOf(`${selector} {`);
  expect(start, selector).toBeGreaterThanOrEqual(0);
  const body = globalCss.slice(globalCss.indexOf('{', start) + 1, globalCss.indexOf('}', start));
  return new Map([...body.matchAll(/(--[\w-]+):\s*([^;]+);/g)].map((m) => [m[1] ?? '', (m[2] ?? '').trim()]));
}

const sceneColors = ['red', 'orange', 'yellow', 'green', 'teal', 'blue', 'violet', 'grey'];
const breakdownCategories = [
  'cast', 'extras', 'stunts', 'vehicles', 'props', 'wardrobe', 'makeup', 'animals', 'effects', 'vfx',
  'sound', 'music', 'setDressing', 'equipment', 'weapons', 'greenery', 'security', 'labor', 'misc',
];

describe('global style sheet', () => {
  const light = tokensOf(':root[data-theme="light"]');
  const dark = tokensOf(':root[data-theme="dark"]');

  it('gives both themes the same token names', () => {
    expect([...dark.keys()].sort()).toEqual([...light.keys()].sort());
  });

  it('holds one token per scene colour and breakdown category in each theme', () => {
    for (const theme of [light, dark]) {
      expect([...theme.keys()].filter((k) => k.startsWith('--scene-'))).toEqual(sceneColors.map((c) => `--scene-${c}`));
      expect([...theme.keys()].filter((k) => k.startsWith('--breakdown-'))).toEqual(
        breakdownCategories.map((c) => `--breakdown-${c}`),
      );
    }
  });

  it('maps the themes onto palette tokens that exist', () => {
    const palette = tokensOf(':root');
    for (const value of [...light.values(), ...dark.values()]) {
      for (const [, name] of value.matchAll(/var\((--[\w-]+)\)/g)) expect(palette.has(name ?? ''), name).toBe(true);
    }
    expect(palette.get('--graphite-950')).toBe('#141311');
  });

  it('declares 20 faces, each a WOFF 2 file with a WOFF fallback that exists', () => {
    const faces = [...fontsCss.matchAll(/@font-face\s*{([^}]*)}/g)].map((m) => m[1] ?? '');
    expect(faces).toHaveLength(20);
    for (const face of faces) {
      expect(face).toContain('font-display: swap');
      const urls = [...face.matchAll(/url\("@fontsource-files\/([^"]+)"\)/g)].map((m) => m[1] ?? '');
      expect(urls.map((u) => u.split('.').pop())).toEqual(['woff2', 'woff']);
      for (const url of urls) expect(existsSync(here(`../node_modules/@fontsource/${url}`)), url).toBe(true);
    }
  });
});
