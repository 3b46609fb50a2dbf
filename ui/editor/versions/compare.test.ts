import { describe, expect, it } from 'vitest';
import { element, script } from '../../screenplay/layout/fixtures';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { compareVersions, groupHunks, tokens, wordDiff } from './compare';

describe('word diff', () => {
  it.each<[string, string, string, unknown]>([
    ['equal texts', 'Hallo Welt', 'Hallo Welt', [{ kind: 'same', text: 'Hallo Welt' }]],
    ['two empty texts', '', '', []],
    [
      'an added word',
      'Hallo Welt',
      'Hallo schöne Welt',
      [
        { kind: 'same', text: 'Hallo ' },
        { kind: 'added', text: 'schöne ' },
        { kind: 'same', text: 'Welt' },
      ],
    ],
    [
      'a blank between two changes joins them',
      'a b',
      'c d',
      [
        { kind: 'removed', text: 'a b' },
        { kind: 'added', text: 'c d' },
      ],
    ],
    ['from nothing', '', 'neu', [{ kind: 'added', text: 'neu' }]],
    [
      "words keep apostrophes and inner hyphens",
      "Ost-West geht's",
      "Nord-Süd geht's",
      [
        { kind: 'removed', text: 'Ost-West' },
        { kind: 'added', text: 'Nord-Süd' },
        { kind: 'same', text: " geht's" },
      ],
    ],
  ])('%s', (_name, a, b, parts) => {
    expect(wordDiff(a, b)).toEqual(parts);
  });

  it('gives up token by token above a million pairs', () => {
    // n words joined by blanks are 2n − 1 tokens.
    const text = (words: number) => Array.from({ length: words }, (_, i) => `w${i % 7}`).join(' ');
    const a = `${text(500)} x`;
    expect(tokens(a)).toHaveLength(1001);
    const thousand = `${text(500)} `;
    expect(tokens(thousand)).toHaveLength(1000);
    expect(wordDiff(a, thousand)).toEqual([
      { kind: 'removed', text: a },
      { kind: 'added', text: thousand },
    ]);
    const other = `${text(499)} y `;
    expect(tokens(other)).toHaveLength(1000);
    expect(wordDiff(thousand, other).length).toBeGreaterThan(2);
  });
});

describe('comparing versions', () => {
  const h = (id: string, text: string) => element(id, 'scene_heading', text);
  const a = (id: string, text: string) => element(id, 'action', text);
  const v = (...elements: ScriptElement[]) => script(elements);

  it('marks swapped scenes as moved and counts them only as moved', () => {
    const earlier = v(h('h1', 'INT. A'), a('a1', 'one'), h('h2', 'INT. B'), a('a2', 'two'));
    const later = v(h('h2', 'INT. B'), a('a2', 'two'), h('h1', 'INT. A'), a('a1', 'one'));
    const result = compareVersions(earlier, later);
    expect(result.counts).toEqual({ changed: 0, added: 0, removed: 0, moved: 2 });
    expect(result.rows.map((row) => [row.id, row.kind, row.kind === 'changed' ? row.moved : null])).toEqual([
      ['h2', 'changed', true],
      ['a2', 'changed', true],
      ['h1', 'same', null],
      ['a1', 'same', null],
    ]);
  });

  it('puts removed elements where they stood and reports type changes', () => {
    const earlier = v(h('h1', 'INT. A'), a('x', 'gone'), a('a1', 'Hallo'), a('y', 'also gone'));
    const later = v(h('h1', 'INT. A'), element('a1', 'dialogue', 'Hallo'), a('n', 'new'));
    const result = compareVersions(earlier, later);
    expect(result.rows).toEqual([
      { kind: 'same', id: 'h1', type: 'scene_heading', text: 'INT. A' },
      { kind: 'removed', id: 'x', type: 'action', text: 'gone' },
      { kind: 'changed', id: 'a1', type: 'dialogue', typeBefore: 'action', moved: false, parts: [{ kind: 'same', text: 'Hallo' }] },
      { kind: 'added', id: 'n', type: 'action', text: 'new' },
      { kind: 'removed', id: 'y', type: 'action', text: 'also gone' },
    ]);
    expect(result.counts).toEqual({ changed: 1, added: 1, removed: 2, moved: 0 });
  });

  it('groups changes into hunks under their scene', () => {
    const earlier = v(h('h1', 'INT. A'), a('a1', 'one'), a('a2', 'two'), a('a3', 'three'), h('h2', 'INT. B'), a('b1', 'x'), a('b2', 'y'));
    const later = v(h('h1', 'INT. A'), a('a1', 'one'), a('a2', 'two!'), a('a3', 'three'), h('h2', 'INT. B'), a('b1', 'x'), a('b2', 'z'));
    const hunks = groupHunks(compareVersions(earlier, later).rows);
    expect(hunks.map((hunk) => ({ scene: hunk.scene, skipped: hunk.skipped, ids: hunk.rows.map((row) => row.id) }))).toEqual([
      { scene: 'INT. A', skipped: 1, ids: ['a2'] },
      // a3 and b1 unchanged; the heading shown as context is not counted.
      { scene: 'INT. B', skipped: 2, ids: ['b2'] },
    ]);
    const heading = groupHunks(compareVersions(earlier, v(h('h1', 'INT. C'), ...later.elements.slice(1))).rows);
    expect(heading[0]).toMatchObject({ scene: null, skipped: 0 });
  });
});
