import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { applyOperation, maxAlternates, readAlternates, readRecord, writeRecord, type AlternatesRecord, type Operation } from './records';

const runs = (text: string) => (text === '' ? [] : [{ text }]);
const stored = (id: string, text: string | null) => ({ id, content: text === null ? null : runs(text) });
const record = (active: number, ...texts: string[]): AlternatesRecord => ({
  alternates: texts.map((text, i) => stored(`v${i + 1}`, i === active ? null : text)),
  active,
});
/** The words of every version, the script's taken from `current`, with the active index. */
const versions = (value: AlternatesRecord | null, current: string) =>
  value === null ? null : { words: value.alternates.map((entry) => (entry.content === null ? `*${current}` : entry.content.map((run) => run.text).join(''))), active: value.active };

describe('dialogue alternates: reading stored values', () => {
  it.each([
    ['no object', 'text', null],
    ['no list', { alternates: 'x' }, null],
    ['a single version', { alternates: [stored('a', null)] }, null],
    ['two script entries: the first counts', { alternates: [stored('a', 'one'), stored('b', null), stored('c', null)] }, { ids: ['a', 'b'], active: 1 }],
    ['no script entry: script-1 in front', { alternates: [stored('a', 'one')] }, { ids: ['script-1', 'a'], active: 0 }],
    ['script-1 taken: script-2', { alternates: [stored('script-1', 'one')] }, { ids: ['script-2', 'script-1'], active: 0 }],
    [
      'bad entries skipped',
      {
        alternates: [
          7,
          { id: '', content: null },
          { id: 'x'.repeat(65), content: null },
          stored('a', 'one'),
          stored('a', 'again'),
          { id: 'b', content: [{ text: 3 }] },
          { id: 'c', content: [{ text: 'ok', marks: ['bold'] }] },
          stored('d', null),
        ],
      },
      { ids: ['a', 'c', 'd'], active: 2 },
    ],
  ])('%s', (_, value, expected) => {
    const read = readAlternates(value);
    expect(read === null ? null : { ids: read.alternates.map((entry) => entry.id), active: read.active }).toEqual(expected);
  });
});

describe('dialogue alternates: operations', () => {
  const cases: [string, AlternatesRecord | null, string, Operation, ReturnType<typeof versions> | 'refused', string | undefined][] = [
    ['the first add keeps the words as version 1', null, 'Hello', { kind: 'add' }, { words: ['Hello', '*'], active: 1 }, ''],
    ['add keeps the current words of the script entry', record(0, '', 'B'), 'A', { kind: 'add' }, { words: ['A', 'B', '*'], active: 2 }, ''],
    ['choose puts the chosen words into the script', record(0, '', 'B', 'C'), 'A', { kind: 'choose', id: 'v3' }, { words: ['A', 'B', '*C'], active: 2 }, 'C'],
    ['choosing the script entry changes nothing', record(1, 'A', ''), 'B', { kind: 'choose', id: 'v2' }, 'refused', undefined],
    ['choosing an unknown id is refused', record(1, 'A', ''), 'B', { kind: 'choose', id: 'nope' }, 'refused', undefined],
    ['next from the last wraps to the first', record(2, 'A', 'B', ''), 'C', { kind: 'step', delta: 1 }, { words: ['*A', 'B', 'C'], active: 0 }, 'A'],
    ['previous from the first wraps to the last', record(0, '', 'B', 'C'), 'A', { kind: 'step', delta: -1 }, { words: ['A', 'B', '*C'], active: 2 }, 'C'],
    ['removing an entry before the script shifts it down', record(2, 'A', 'B', ''), 'C', { kind: 'remove', id: 'v1' }, { words: ['B', '*C'], active: 1 }, undefined],
    ['removing the last, in the script, puts the previous in', record(2, 'A', 'B', ''), 'C', { kind: 'remove', id: 'v3' }, { words: ['A', '*B'], active: 1 }, 'B'],
    ['removing the script entry puts the next in', record(0, '', 'B', 'C'), 'A', { kind: 'remove', id: 'v1' }, { words: ['*B', 'C'], active: 0 }, 'B'],
    ['removing one of two deletes the record', record(1, 'A', ''), 'B', { kind: 'remove', id: 'v1' }, null, undefined],
    ['steps and removals need a record', null, 'A', { kind: 'step', delta: 1 }, 'refused', undefined],
  ];
  it.each(cases)('%s', (_, before, current, operation, after, text) => {
    const result = applyOperation(before, runs(current), operation);
    if (after === 'refused') {
      expect(result).toBeNull();
      return;
    }
    expect(result).not.toBeNull();
    const words = result!.text === undefined ? current : result!.text.map((run) => run.text).join('');
    expect(versions(result!.record, words)).toEqual(after);
    expect(result!.text?.map((run) => run.text).join('')).toBe(text);
  });

  it('adds while fewer than the limit exist', () => {
    const full = { alternates: Array.from({ length: maxAlternates }, (_, i) => stored(`v${i}`, i === 0 ? null : 'x')), active: 0 };
    expect(applyOperation(full, runs('a'), { kind: 'add' })).toBeNull();
    const below = { alternates: full.alternates.slice(1), active: 0 };
    below.alternates[0] = stored('v1', null);
    expect(applyOperation(below, runs('a'), { kind: 'add' })?.record?.alternates).toHaveLength(maxAlternates);
  });

  it('writes copies of the runs into the shared map and deletes for no record', () => {
    const doc = new Y.Doc();
    const words = [{ text: 'Hi', marks: ['bold' as const], revision: 2 }];
    writeRecord(doc, 'd1', { alternates: [{ id: 'a', content: words }, { id: 'b', content: null }], active: 1 });
    words[0]!.text = 'changed';
    expect(readRecord(doc, 'd1')?.alternates[0]?.content).toEqual([{ text: 'Hi', marks: ['bold'], revision: 2 }]);
    writeRecord(doc, 'd1', null);
    expect(doc.getMap('dialogueAlternates').has('d1')).toBe(false);
  });
});
