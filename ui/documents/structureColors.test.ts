import * as Y from 'yjs';
import { describe, expect, it } from 'vitest';
import {
  bandsKey,
  readStructureColors,
  sceneBands,
  setStructureColor,
  structureBands,
  type StructureRow,
} from './structureColors';
import type { SceneColor } from '../screenplay/contentSchema';

const section = (id: string, level: number): StructureRow => ({ kind: 'section', id, level });
const scene = (id: string): StructureRow => ({ kind: 'scene', id });
const keys = (rows: StructureRow[], colors: Record<string, SceneColor>) =>
  structureBands(rows, new Map(Object.entries(colors))).map((bands) => (bands === null ? null : bandsKey(bands)));

describe('structure bands', () => {
  it.each<[string, StructureRow[], Record<string, SceneColor>, (string | null)[]]>([
    [
      'a blue sequence inside a red act',
      [section('act', 1), scene('s1'), section('seq', 2), scene('s2'), section('seq2', 2), scene('s3')],
      { act: 'red', seq: 'blue' },
      ['red/-/-:1', 'red/-/-:', 'red/blue/-:2', 'red/blue/-:', 'red/-/-:', 'red/-/-:'],
    ],
    [
      'a new act of the same level ends both bars',
      [section('act', 1), section('seq', 2), scene('s1'), section('act2', 1), scene('s2')],
      { act: 'red', seq: 'blue' },
      ['red/-/-:1', 'red/blue/-:2', 'red/blue/-:', null, null],
    ],
    [
      'a coloured part without coloured parents',
      [scene('s0'), section('part', 3), scene('s1')],
      { part: 'teal' },
      [null, '-/-/teal:3', '-/-/teal:'],
    ],
    ['nothing coloured', [section('act', 1), scene('s1')], {}, [null, null]],
  ])('%s', (_name, rows, colors, expected) => {
    expect(keys(rows, colors)).toEqual(expected);
  });

  it('gives the bands of scenes, with sections placed in front of them', () => {
    const scenes = [
      { id: 's1', elementIndex: 1 },
      { id: 's2', elementIndex: 5 },
    ];
    const sections = [
      { id: 'act', level: 1, elementIndex: 0 },
      { id: 'seq', level: 2, elementIndex: 5 },
    ];
    const bands = sceneBands(scenes, sections, new Map<string, SceneColor>([['seq', 'green']]));
    expect([...bands.keys()]).toEqual(['s2']);
    expect(bandsKey(bands.get('s2')!)).toBe('-/green/-:');
    expect(sceneBands(scenes, sections, new Map()).size).toBe(0);
  });
});

describe('structure colour map', () => {
  it('reads only known colours and writes only changes', () => {
    const doc = new Y.Doc();
    const map = doc.getMap('structureColors');
    map.set('a', 'red');
    map.set('b', 'pink');
    map.set('', 'blue');
    map.set('c', 4);
    expect([...readStructureColors(doc)]).toEqual([['a', 'red']]);

    let updates = 0;
    doc.on('update', () => (updates += 1));
    setStructureColor(doc, 'a', 'red');
    expect(updates).toBe(0);
    setStructureColor(doc, 'a', 'blue');
    setStructureColor(doc, 'd', 'grey');
    setStructureColor(doc, '', 'grey');
    expect(Object.fromEntries(readStructureColors(doc))).toEqual({ a: 'blue', d: 'grey' });
    setStructureColor(doc, 'a', null);
    setStructureColor(doc, 'd', 'none');
    expect(map.has('a')).toBe(false);
    expect(map.has('d')).toBe(false);
  });
});
