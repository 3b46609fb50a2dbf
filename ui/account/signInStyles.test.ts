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

describe("the sign-in card's shadow bands", () => {
  const px = (value: string) => Number(/^(-?\d+(?:\.\d+)?)px$/.exec(value)?.[1] ?? (value === '0' ? 0 : NaN));
  const local = (name: string) => px(new RegExp(`${name}:\\s*([^;]+);`).exec(read('./SignInScreen.module.css'))![1]!.trim());
  // Every theme's paper shadow, layer by layer: x, y, blur and spread.
  const layers = [...read('../shell/global.css').matchAll(/--shadow-paper:\s*([^;]+);/g)].flatMap((match) =>
    match[1]!.split(',').map((layer) => {
      const [x = NaN, y = NaN, blur = 0, spread = 0] = layer.trim().split(/\s+/).filter((part) => !part.startsWith('#')).map(px);
      return { layer: layer.trim(), x, y, blur, spread };
    }),
  );

  it('reads the paper shadow of both themes', () => {
    expect(layers.length).toBeGreaterThanOrEqual(4);
    for (const { layer, x, y, blur, spread } of layers) expect([x, y, blur, spread].every(Number.isFinite), layer).toBe(true);
  });

  // The blur draws to three standard deviations, half the blur each.
  it.each(layers)('hold all of $layer', ({ x, y, blur, spread }) => {
    const offset = Math.max(Math.abs(x), Math.abs(y));
    // A band reaches as far out as the shadow does.
    expect(local('--band')).toBeGreaterThanOrEqual(offset + spread + 1.5 * blur);
    // A caster's inner edge lies farther into the card than the blur reads from the band.
    expect(local('--caster') + spread - offset).toBeGreaterThanOrEqual(1.5 * blur);
  });
});
