import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const sheet = readFileSync(fileURLToPath(new URL('./controls.module.css', import.meta.url)), 'utf8');

/** The selectors of every rule in the sheet, each rule's list as one entry. */
const selectorLists = [...sheet.replace(/\/\*[\s\S]*?\*\//g, '').matchAll(/([^{}]+)\{[^}]*\}/g)].map((m) =>
  (m[1] ?? '').split(',').map((selector) => selector.trim()),
);

describe('plain button styles', () => {
  it.each([
    ['.button[data-hovered]', '.plain:hover:enabled'],
    ['.button[data-pressed]', '.plain:active:enabled'],
    ['.button[data-focus-visible]', '.plain:focus-visible'],
    ['.button[data-disabled]', '.plain:disabled'],
    ['.primary[data-hovered]', '.primary.plain:hover:enabled'],
    ['.primary[data-pressed]', '.primary.plain:active:enabled'],
  ])('styles %s and its native state %s in one rule', (shared, native) => {
    const rules = selectorLists.filter((list) => list.includes(shared));
    expect(rules).toHaveLength(1);
    expect(rules[0]).toContain(native);
  });
});
