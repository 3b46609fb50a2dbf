import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const read = (path: string) => readFileSync(fileURLToPath(new URL(path, import.meta.url)), 'utf8');
const tokens = new Set([...read('../shell/global.css').matchAll(/(--[\w-]+):/g)].map((match) => match[1]));

/** Properties whose values must come from the design tokens: colour, type, spacing, radii. */
const tokenProperties = /^(color|background(-color)?|border(-color)?|border-radius|box-shadow|font-(size|family|weight)|line-height|letter-spacing|padding(-\w+)?|margin(-\w+)?|gap|outline)$/;

/** What is left of a value without its token references and the words that are no measure. */
const rest = (value: string) =>
  value
    .replace(/var\(--[\w-]+\)/g, '')
    .replace(/\d+%/g, '')
    .replace(/\b(0|inherit|transparent|none|solid|currentColor|in|srgb)\b|color-mix|[(),\s]/g, '');

describe.each(['./SignInScreen.module.css', './SignInLink.module.css'])('%s', (sheet) => {
  const declarations = [...read(sheet).matchAll(/([\w-]+)\s*:\s*([^;{}]+);/g)].map((match) => [match[1]!, match[2]!.trim()] as const);

  it('takes colour, type, spacing and radii only from tokens that exist', () => {
    const checked = declarations.filter(([property]) => tokenProperties.test(property));
    expect(checked.length).toBeGreaterThan(10);
    for (const [property, value] of checked) {
      expect(rest(value), `${property}: ${value}`).toBe('');
      for (const [, name] of value.matchAll(/var\((--[\w-]+)\)/g)) expect(tokens.has(name), name).toBe(true);
    }
  });
});
