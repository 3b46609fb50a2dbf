import * as Y from 'yjs';
import { describe, expect, it } from 'vitest';
import { applyBeatEdits, arrangeBoard, beatColumnsMapName, beatsMapName, readBeatBoard, sceneAnchor, type BeatEdit } from './beatBoard';
import { beatTemplateKeys, beatTemplates, templateEdits, templateFits, templateSize } from '../boards/beatTemplates';

let counter = 0;
const newId = () => `id${(counter += 1)}`;

function boardWith(columns: number, beatsPerColumn = 0): Y.Doc {
  const doc = new Y.Doc();
  const edits: BeatEdit[] = [];
  for (let c = 0; c < columns; c += 1) {
    edits.push({ kind: 'addColumn', id: `c${c}`, title: `Column ${c}` });
    for (let b = 0; b < beatsPerColumn; b += 1) edits.push({ kind: 'addBeat', id: `c${c}b${b}`, column: `c${c}`, fields: { title: `Beat ${c}.${b}` } });
  }
  applyBeatEdits(doc, edits);
  return doc;
}

const lanes = (doc: Y.Doc) => arrangeBoard(readBeatBoard(doc)).map((column) => [column.id, ...column.beats.map((beat) => beat.id)]);

describe('beat board limits', () => {
  it.each([
    ['the 40th column is made', 39, 40],
    ['the 41st column is not', 40, 40],
  ])('%s', (_name, before, after) => {
    const doc = boardWith(before);
    applyBeatEdits(doc, { kind: 'addColumn', id: 'extra', title: 'More' });
    expect(readBeatBoard(doc).columns).toHaveLength(after);
  });

  it.each([
    ['the 2000th beat is made', 1999, 2000],
    ['the 2001st beat is not', 2000, 2000],
  ])('%s', (_name, before, after) => {
    const doc = boardWith(1);
    applyBeatEdits(doc, Array.from({ length: before }, (_, i): BeatEdit => ({ kind: 'addBeat', id: `b${i}`, column: 'c0', fields: { title: 'x' } })));
    applyBeatEdits(doc, { kind: 'addBeat', id: 'extra', column: 'c0', fields: { title: 'one more' } });
    expect(readBeatBoard(doc).beats).toHaveLength(after);
  });

  it.each([
    ['column title', { kind: 'addColumn', id: 'c', title: `  ${'a'.repeat(90)}  ` }, (doc: Y.Doc) => readBeatBoard(doc).columns[0]?.title, 'a'.repeat(80)],
    ['beat title', { kind: 'addBeat', id: 'b', column: 'c0', fields: { title: 't'.repeat(250) } }, (doc: Y.Doc) => readBeatBoard(doc).beats[0]?.title, 't'.repeat(200)],
    ['beat text', { kind: 'addBeat', id: 'b', column: 'c0', fields: { text: `${'x'.repeat(5001)} ` } }, (doc: Y.Doc) => readBeatBoard(doc).beats[0]?.text, 'x'.repeat(5000)],
    ['no half surrogate at the cut', { kind: 'addColumn', id: 'c', title: `${'a'.repeat(79)}😀` }, (doc: Y.Doc) => readBeatBoard(doc).columns[0]?.title, 'a'.repeat(79)],
  ] as [string, BeatEdit, (doc: Y.Doc) => unknown, string][])('cuts the %s', (_name, edit, read, expected) => {
    const doc = edit.kind === 'addBeat' ? boardWith(1) : new Y.Doc();
    applyBeatEdits(doc, edit);
    expect(read(doc)).toBe(expected);
  });

  it.each([
    ['38 columns refuse three acts', 38, false],
    ['37 columns take three acts', 37, true],
  ])('%s', (_name, existing, fits) => {
    expect(templateFits(existing, beatTemplates.threeActs)).toBe(fits);
  });
});

describe('beat board templates', () => {
  it.each([
    ['threeActs', 3, 8],
    ['fifteenBeats', 4, 15],
    ['herosJourney', 3, 12],
    ['storyCircle', 3, 8],
    ['fiveActs', 5, 7],
  ] as const)('%s has %i columns and %i beats, each with a description in both languages', (key, columns, beats) => {
    const template = beatTemplates[key];
    expect(templateSize(template)).toEqual({ columns, beats });
    for (const column of template.columns) {
      for (const beat of column.beats) {
        for (const text of [beat.text.de, beat.text.en]) expect(text).toMatch(/^\S.{10,}[.?!]$/);
      }
    }
  });

  it('appends a template in the screenplay language behind the existing columns', () => {
    const doc = boardWith(1);
    applyBeatEdits(doc, templateEdits(beatTemplates.threeActs, 'de', newId));
    const columns = arrangeBoard(readBeatBoard(doc));
    expect(columns.map((column) => column.title)).toEqual(['Column 0', 'Akt 1 · Aufbau', 'Akt 2 · Konfrontation', 'Akt 3 · Auflösung']);
    expect(columns[1]?.beats.map((beat) => beat.title)).toEqual(['Ausgangslage', 'Auslösendes Ereignis', 'Erster Wendepunkt']);
    expect(columns[1]?.beats[0]?.text).toBe('Wer ist die Hauptfigur, was will sie, und wie sieht ihre Welt aus, bevor sich alles ändert?');
    const english = new Y.Doc();
    applyBeatEdits(english, templateEdits(beatTemplates.storyCircle, 'en', newId));
    expect(arrangeBoard(readBeatBoard(english)).map((column) => column.title)).toEqual(['The familiar world', 'The unfamiliar world', 'Back']);
    expect(beatTemplateKeys).toHaveLength(5);
  });

  it('arrives at a peer as one update', () => {
    const doc = new Y.Doc();
    const updates: Uint8Array[] = [];
    doc.on('update', (update: Uint8Array) => updates.push(update));
    applyBeatEdits(doc, templateEdits(beatTemplates.fifteenBeats, 'en', newId));
    expect(updates).toHaveLength(1);
    const peer = new Y.Doc();
    Y.applyUpdate(peer, updates[0] as Uint8Array);
    expect(readBeatBoard(peer).beats).toHaveLength(15);
  });
});

describe('beat board edits', () => {
  it('moves columns and skips the ends', () => {
    const doc = boardWith(3);
    applyBeatEdits(doc, { kind: 'moveColumn', id: 'c0', direction: -1 });
    applyBeatEdits(doc, { kind: 'moveColumn', id: 'c2', direction: 1 });
    expect(lanes(doc).map((lane) => lane[0])).toEqual(['c0', 'c1', 'c2']);
    applyBeatEdits(doc, { kind: 'moveColumn', id: 'c0', direction: 1 });
    expect(lanes(doc).map((lane) => lane[0])).toEqual(['c1', 'c0', 'c2']);
    applyBeatEdits(doc, { kind: 'moveColumn', id: 'c2', direction: -1 });
    expect(lanes(doc).map((lane) => lane[0])).toEqual(['c1', 'c2', 'c0']);
  });

  it.each<[string, BeatEdit, string[][]]>([
    ['before a target in another column', { kind: 'moveBeat', id: 'c0b0', column: 'c1', target: 'c1b1', position: 'before' }, [['c0', 'c0b1'], ['c1', 'c1b0', 'c0b0', 'c1b1']]],
    ['after a target', { kind: 'moveBeat', id: 'c0b0', column: 'c1', target: 'c1b0', position: 'after' }, [['c0', 'c0b1'], ['c1', 'c1b0', 'c0b0', 'c1b1']]],
    ['to the end without a target', { kind: 'moveBeat', id: 'c1b0', column: 'c0', target: null, position: 'before' }, [['c0', 'c0b0', 'c0b1', 'c1b0'], ['c1', 'c1b1']]],
    ['onto itself: to the end of the column', { kind: 'moveBeat', id: 'c0b0', column: 'c0', target: 'c0b0', position: 'before' }, [['c0', 'c0b1', 'c0b0'], ['c1', 'c1b0', 'c1b1']]],
    ['a target of another column counts as none', { kind: 'moveBeat', id: 'c0b0', column: 'c1', target: 'c0b1', position: 'before' }, [['c0', 'c0b1'], ['c1', 'c1b0', 'c1b1', 'c0b0']]],
    ['to a missing column: skipped', { kind: 'moveBeat', id: 'c0b0', column: 'nope', target: null, position: 'after' }, [['c0', 'c0b0', 'c0b1'], ['c1', 'c1b0', 'c1b1']]],
    ['deleting a column takes its beats only', { kind: 'deleteColumn', id: 'c0' }, [['c1', 'c1b0', 'c1b1']]],
    ['an existing id is not added twice', { kind: 'addBeat', id: 'c1b0', column: 'c0', fields: { title: 'again' } }, [['c0', 'c0b0', 'c0b1'], ['c1', 'c1b0', 'c1b1']]],
  ])('moves and deletes: %s', (_name, edit, expected) => {
    const doc = boardWith(2, 2);
    applyBeatEdits(doc, edit);
    expect(lanes(doc)).toEqual(expected);
  });

  it('moves only the moved beat unless neighbours share a position, then renumbers the lane', () => {
    const doc = boardWith(1, 3);
    const beats = doc.getMap<Y.Map<unknown>>(beatsMapName);
    const changed: string[] = [];
    beats.observeDeep((events) => events.forEach((event) => event.target instanceof Y.Map && event.path.length === 1 && changed.push(String(event.path[0]))));
    applyBeatEdits(doc, { kind: 'moveBeat', id: 'c0b2', column: 'c0', target: 'c0b0', position: 'after' });
    expect(changed).toEqual(['c0b2']);
    expect(lanes(doc)).toEqual([['c0', 'c0b0', 'c0b2', 'c0b1']]);
    beats.get('c0b0')?.set('position', 'm');
    beats.get('c0b2')?.set('position', 'm');
    applyBeatEdits(doc, { kind: 'addBeat', id: 'new', column: 'c0', fields: { title: 'n' } });
    applyBeatEdits(doc, { kind: 'moveBeat', id: 'new', column: 'c0', target: 'c0b2', position: 'before' });
    const order = lanes(doc)[0];
    expect(order?.indexOf('new')).toBe((order?.indexOf('c0b2') ?? 0) - 1);
    const positions = readBeatBoard(doc).beats.map((beat) => beat.position);
    expect(new Set(positions).size).toBe(positions.length);
  });

  it('stores no empty beat field and keeps an empty column title', () => {
    const doc = boardWith(1);
    applyBeatEdits(doc, [
      { kind: 'addColumn', id: 'blank', title: '   ' },
      { kind: 'addBeat', id: 'b', column: 'c0', fields: { title: 'Title', text: '', color: 'blue' } },
      { kind: 'updateBeat', id: 'b', fields: { sceneId: 'scene1', color: null, title: '' } },
    ]);
    const stored = doc.getMap<Y.Map<unknown>>(beatsMapName).get('b')?.toJSON();
    expect(stored).toEqual({ column: 'c0', position: expect.any(String), sceneId: 'scene1' });
    expect(doc.getMap<Y.Map<unknown>>(beatColumnsMapName).get('blank')?.toJSON()).toEqual({ title: '', position: expect.any(String) });
  });
});

describe('reading what a peer stored', () => {
  it('re-checks every field, id and colour', () => {
    const peer = new Y.Doc();
    const columns = peer.getMap<unknown>(beatColumnsMapName);
    const beats = peer.getMap<unknown>(beatsMapName);
    const entry = (fields: Record<string, unknown>) => {
      const map = new Y.Map<unknown>();
      for (const [key, value] of Object.entries(fields)) map.set(key, value);
      return map;
    };
    columns.set('b', entry({ title: 42, position: 'abc0' }));
    columns.set('a', entry({ title: 'First', position: 'a' }));
    columns.set('bad id!', entry({ title: 'Hidden', position: 'b' }));
    columns.set('plain', 'not a map');
    beats.set('x', entry({ column: 'gone', position: 'z'.repeat(201), title: 'Orphan', color: 'pink', sceneId: '' }));
    beats.set('y', entry({ column: 'b', position: 'c', title: ['no'], text: 't'.repeat(6000), color: 'teal', sceneId: 's'.repeat(150) }));
    const doc = new Y.Doc();
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(peer));
    const board = readBeatBoard(doc);
    expect(board.columns).toEqual([
      { id: 'a', title: 'First', position: 'a' },
      { id: 'b', title: '', position: 'i' },
    ]);
    expect(board.beats.find((beat) => beat.id === 'x')).toEqual({ id: 'x', column: 'gone', position: 'i', title: 'Orphan', text: '', color: null, sceneId: null });
    const y = board.beats.find((beat) => beat.id === 'y');
    expect([y?.title, y?.text.length, y?.color, y?.sceneId?.length]).toEqual(['', 5000, 'teal', 100]);
    // The beat of an unknown column shows in the first column and survives deleting another.
    expect(lanes(doc)).toEqual([['a', 'x'], ['b', 'y']]);
    applyBeatEdits(doc, { kind: 'deleteColumn', id: 'b' });
    expect(lanes(doc)).toEqual([['a', 'x']]);
  });

  it('shows no board without columns', () => {
    const doc = new Y.Doc();
    const beat = new Y.Map<unknown>();
    beat.set('column', 'c');
    doc.getMap(beatsMapName).set('b', beat);
    expect(arrangeBoard(readBeatBoard(doc))).toEqual([]);
  });
});

describe('scene anchor of a beat', () => {
  const board = (linked: Record<string, string>) => {
    const doc = boardWith(2, 2);
    applyBeatEdits(doc, Object.entries(linked).map(([id, sceneId]): BeatEdit => ({ kind: 'updateBeat', id, fields: { sceneId } })));
    return arrangeBoard(readBeatBoard(doc));
  };
  const scenes = new Set(['s3', 's12']);
  it.each([
    ['nothing linked: the end', {}, 'c0b0', { place: 'end' }],
    ['the following beat linked to scene 12: before it', { c0b1: 's12' }, 'c0b0', { place: 'before', sceneId: 's12' }],
    ['an earlier beat in another column: after it', { c0b0: 's3', c1b1: 's12' }, 'c1b0', { place: 'after', sceneId: 's3' }],
    ['a deleted scene does not count', { c0b0: 'gone' }, 'c1b0', { place: 'end' }],
    ['a beat not on the board', { c0b0: 's3' }, 'missing', { place: 'end' }],
  ])('%s', (_name, linked, beatId, expected) => {
    expect(sceneAnchor(board(linked), beatId, (id) => scenes.has(id))).toEqual(expected);
  });
});
