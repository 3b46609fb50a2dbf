import * as Y from 'yjs';
import { describe, expect, it } from 'vitest';
import {
  boardOfStep,
  clampRect,
  defaultSize,
  editMoodboards,
  freePlace,
  moodBoardItemsMapName,
  moodboardUndoManager,
  moveRect,
  newBoardName,
  normalizeColor,
  normalizeUrl,
  readBoards,
  readItems,
  resizeRect,
  type MoodboardEdit,
  type Rect,
} from './moodboards';

const hex = 'ab'.repeat(32);

describe('moodboard values', () => {
  it.each<[unknown, string | null]>([
    ['example.org/bild', 'https://example.org/bild'],
    ['  http://example.org  ', 'http://example.org/'],
    ['HTTPS://Example.org/A', 'https://example.org/A'],
    ['javascript:alert(1)', null],
    ['file:///etc/passwd', null],
    ['/home/user/bild.png', null],
    ['../bild.png', null],
    ['~/bild.png', null],
    ['C:\\bild.png', null],
    ['https://user:pw@example.org', null],
    ['https://user@example.org', null],
    ['https://exa mple.org', null],
    ['', null],
    [`https://example.org/${'a'.repeat(2048)}`, null],
    [42, null],
  ])('address %j → %j', (input, expected) => {
    expect(normalizeUrl(input)).toBe(expected);
  });

  it.each<[unknown, string | null]>([
    ['  #A1B2C3 ', '#a1b2c3'],
    ['#8c6a00', '#8c6a00'],
    ['#abcde', null],
    ['a1b2c3', null],
    ['#gggggg', null],
    [null, null],
  ])('colour %j → %j', (input, expected) => {
    expect(normalizeColor(input)).toBe(expected);
  });

  it.each<[string, Rect, Rect]>([
    ['x beyond the right edge', { x: 1590, y: 0, w: 320, h: 200 }, { x: 1280, y: 0, w: 320, h: 200 }],
    ['too small', { x: -5, y: 990, w: 10, h: 0 }, { x: 0, y: 960, w: 40, h: 40 }],
    ['too large', { x: 10, y: 10, w: 5000, h: 5000 }, { x: 0, y: 0, w: 1600, h: 1000 }],
    ['not numbers', { x: Number.NaN, y: Infinity, w: Number.NaN, h: 100 }, { x: 0, y: 0, w: 40, h: 100 }],
  ])('rectangle %s', (_name, rect, expected) => {
    expect(clampRect(rect)).toEqual(expected);
  });

  it.each<[number, number]>([
    [29, 20],
    [31, 40],
    [-9, 0],
    [-11, -20],
  ])('a drag of %d moves by %d', (drag, moved) => {
    expect(moveRect({ x: 100, y: 100, w: 100, h: 100 }, drag, 0).x).toBe(100 + moved);
  });

  it('resizes on the grid within the board', () => {
    expect(resizeRect({ x: 1500, y: 0, w: 60, h: 60 }, 200, -100)).toEqual({ x: 1500, y: 0, w: 100, h: 40 });
  });

  it.each<[string, Parameters<typeof defaultSize>, { w: number; h: number }]>([
    ['a wide picture', ['image', { width: 4000, height: 1000 }], { w: 320, h: 80 }],
    ['an upright picture', ['image', { width: 1000, height: 4000 }], { w: 80, h: 320 }],
    ['a very wide picture', ['image', { width: 10000, height: 10 }], { w: 320, h: 40 }],
    ['an unknown picture', ['image', null], { w: 320, h: 240 }],
    ['a note', ['note'], { w: 320, h: 200 }],
    ['a colour', ['color'], { w: 200, h: 220 }],
    ['a link', ['link'], { w: 320, h: 120 }],
  ])('default size of %s', (_name, args, size) => {
    expect(defaultSize(...args)).toEqual(size);
  });
});

describe('freePlace', () => {
  it.each<[string, Rect[], { w: number; h: number }, Rect]>([
    ['an empty board', [], { w: 320, h: 200 }, { x: 40, y: 40, w: 320, h: 200 }],
    ['beside an item', [{ x: 40, y: 40, w: 320, h: 200 }], { w: 320, h: 200 }, { x: 360, y: 40, w: 320, h: 200 }],
    ['touching edges do not overlap', [{ x: 0, y: 0, w: 40, h: 40 }], { w: 40, h: 40 }, { x: 40, y: 40, w: 40, h: 40 }],
    ['the next row', [{ x: 0, y: 0, w: 1600, h: 100 }], { w: 100, h: 100 }, { x: 40, y: 120, w: 100, h: 100 }],
    ['a full board: beside the last item', [{ x: 0, y: 0, w: 1600, h: 1000 }, { x: 500, y: 500, w: 40, h: 40 }], { w: 100, h: 100 }, { x: 540, y: 540, w: 100, h: 100 }],
    ['a full board near the corner', [{ x: 0, y: 0, w: 1600, h: 1000 }, { x: 1580, y: 980, w: 40, h: 40 }], { w: 100, h: 100 }, { x: 1500, y: 900, w: 100, h: 100 }],
  ])('%s', (_name, items, size, expected) => {
    expect(freePlace(items, size)).toEqual(expected);
  });
});

function board(id = 'b1'): MoodboardEdit {
  return { kind: 'addBoard', id, name: ` Board ${id} `, createdAt: 1 };
}
const note = (id: string, boardId = 'b1'): MoodboardEdit => ({ kind: 'addItem', id, board: boardId, item: 'note', rect: { x: 0, y: 0, w: 320, h: 200 }, content: { text: id } });

describe('moodboard edits', () => {
  it('stores boards and items, normalising content, and re-checks what peers wrote', () => {
    const doc = new Y.Doc();
    editMoodboards(doc, [
      board(),
      { kind: 'addItem', id: 'l', board: 'b1', item: 'link', rect: { x: 10.4, y: 20.6, w: 320, h: 120 }, content: { url: 'example.org', title: '  Ort  ' } },
      { kind: 'addItem', id: 'c', board: 'b1', item: 'color', rect: { x: 0, y: 0, w: 200, h: 220 }, content: { color: ' #AABBCC ', title: '' } },
      { kind: 'addItem', id: 'i', board: 'b1', item: 'image', rect: { x: 0, y: 0, w: 320, h: 240 }, content: { asset: hex } },
      { kind: 'addItem', id: 'x', board: 'nope', item: 'note', rect: { x: 0, y: 0, w: 40, h: 40 }, content: {} },
    ]);
    expect(readBoards(doc)).toMatchObject([{ id: 'b1', name: 'Board b1' }]);
    const items = readItems(doc).get('b1')!;
    expect(items.map((item) => item.id)).toEqual(['l', 'c', 'i']);
    expect(items[0]).toMatchObject({ url: 'https://example.org/', title: 'Ort', x: 10, y: 21 });
    expect(items[1]).toMatchObject({ color: '#aabbcc', title: '' });
    expect((doc.getMap(moodBoardItemsMapName).get('c') as Y.Map<unknown>).has('title')).toBe(false);

    // A peer writes what our edits never would.
    const stored = doc.getMap(moodBoardItemsMapName);
    (stored.get('l') as Y.Map<unknown>).set('url', 'javascript:alert(1)');
    (stored.get('i') as Y.Map<unknown>).set('asset', '../../etc/passwd');
    (stored.get('c') as Y.Map<unknown>).set('x', 1590);
    const reread = readItems(doc).get('b1')!;
    expect(reread.find((item) => item.id === 'l')!.url).toBeNull();
    expect(reread.find((item) => item.id === 'i')!.asset).toBeNull();
    expect(reread.find((item) => item.id === 'c')!.x).toBe(1400);
  });

  it('refuses the 101st board and the 301st item', () => {
    const doc = new Y.Doc();
    editMoodboards(doc, Array.from({ length: 101 }, (_, i) => board(`b${i}`)));
    expect(readBoards(doc)).toHaveLength(100);
    editMoodboards(doc, Array.from({ length: 301 }, (_, i) => note(`n${i}`, 'b0')));
    expect(readItems(doc).get('b0')).toHaveLength(300);
  });

  it('layers items to the front and back', () => {
    const doc = new Y.Doc();
    editMoodboards(doc, [board(), note('a'), note('b'), note('c')]);
    editMoodboards(doc, [{ kind: 'layerItem', id: 'a', to: 'front' }]);
    editMoodboards(doc, [{ kind: 'layerItem', id: 'c', to: 'back' }]);
    expect(readItems(doc).get('b1')!.map((item) => item.id)).toEqual(['c', 'b', 'a']);
  });

  it('undoes a board deletion with all its items in one step', () => {
    const doc = new Y.Doc();
    const undo = moodboardUndoManager(doc);
    editMoodboards(doc, [board(), note('a'), note('b')]);
    editMoodboards(doc, [{ kind: 'deleteBoard', id: 'b1' }]);
    expect(readBoards(doc)).toHaveLength(0);
    expect(readItems(doc).size).toBe(0);
    undo.undo();
    expect(readBoards(doc)).toHaveLength(1);
    expect(readItems(doc).get('b1')!.map((item) => item.id)).toEqual(['a', 'b']);
    // Writes under another origin stay out of the history.
    doc.getMap('moodBoards').set('foreign', new Y.Map());
    undo.undo();
    expect(readBoards(doc).map((entry) => entry.id)).toEqual(['foreign']);
  });

  it('names a new board by count, raised past taken names', () => {
    const name = (n: number) => `Moodboard ${n}`;
    expect(newBoardName([{ id: 'a', name: 'Moodboard 2', position: 'i', createdAt: 0 }], name)).toBe('Moodboard 3');
    expect(newBoardName([], name)).toBe('Moodboard 1');
  });
});

describe('moodboard undo steps', () => {
  it('remember the board they changed, for undo and redo', () => {
    const doc = new Y.Doc();
    const undo = moodboardUndoManager(doc);
    editMoodboards(doc, [board('a'), note('n1', 'a')]);
    editMoodboards(doc, [board('b')]);
    editMoodboards(doc, [{ kind: 'placeItem', id: 'n1', rect: { x: 100, y: 100, w: 320, h: 200 } }]);
    const shown: (string | null)[] = [];
    undo.on('stack-item-popped', (event: { stackItem: { meta: Map<string, unknown> } }) => shown.push(boardOfStep(event.stackItem)));
    undo.undo();
    undo.undo();
    undo.redo();
    expect(shown).toEqual(['a', 'b', 'b']);
  });
});
