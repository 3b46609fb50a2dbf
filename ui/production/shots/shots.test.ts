import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { exportPrintDocument } from '../../export/printed';
import { pdfInfo, run, writeTemp } from '../../export/testing/pdfTools';
import { storyboardLayout } from '../../material/boardPdf';
import type { SaveFileRequest } from '../../shell/platformAdapter';
import { readSketches, sketchesMapName } from '../../material/sketchStore';
import { shotsEnglish, shotsGerman } from '../../i18n/shotsTexts';
import {
  addShot,
  deleteShot,
  drawShotSketch,
  moveShot,
  presentationStep,
  readShots,
  readShotsMode,
  removeShotFrame,
  sceneShots,
  setShotImage,
  shotAngles,
  shotCaption,
  shotListDocument,
  shotLimits,
  shotMoves,
  shotNeedsConfirm,
  shotNumber,
  shotRoomLeft,
  shotSizes,
  shotsMapName,
  stepTarget,
  storyboardShotOf,
  updateShot,
  type Shot,
  type ShotLabels,
  type ShotListLabels,
} from './shots';

/** Stores raw values as a peer might, bypassing the operations. */
function stored(entries: Record<string, unknown>): Y.Doc {
  const doc = new Y.Doc();
  const map = doc.getMap<unknown>(shotsMapName);
  for (const [id, value] of Object.entries(entries)) {
    if (typeof value === 'object' && value !== null && !Array.isArray(value)) {
      const entry = new Y.Map<unknown>();
      for (const [name, field] of Object.entries(value)) entry.set(name, field);
      map.set(id, entry);
    } else map.set(id, value);
  }
  return doc;
}
const order = (doc: Y.Doc, scene = 's1') => sceneShots(readShots(doc), scene).map((shot) => shot.id);
const positions = (doc: Y.Doc, scene = 's1') => sceneShots(readShots(doc), scene).map((shot) => shot.position);
const englishLabels: ShotLabels = { size: (value) => shotsEnglish.sizes[value], angle: (value) => shotsEnglish.angles[value], move: (value) => shotsEnglish.moves[value] };

describe('reading shots', () => {
  const empty = { position: 'i', size: null, angle: null, move: null, lens: '', duration: '', description: '', notes: '', image: null, sketch: null };
  it.each([
    ['only a scene', { scene: 's1' }, empty],
    ['known values', { scene: 's1', size: 'closeUp', angle: 'dutch', move: 'steadicam', position: 'k4z' }, { size: 'closeUp', angle: 'dutch', move: 'steadicam', position: 'k4z' }],
    ['unknown values and a value in other letter case', { scene: 's1', size: 'CloseUp', angle: 'sideways', move: 3 }, { size: null, angle: null, move: null }],
    ['a position with capitals', { scene: 's1', position: 'A1' }, { position: 'i' }],
    ['a position ending in 0', { scene: 's1', position: 'k0' }, { position: 'i' }],
    ['an empty position', { scene: 's1', position: '' }, { position: 'i' }],
    ['an over-long position', { scene: 's1', position: 'k'.repeat(201) }, { position: 'k'.repeat(200) }],
    ['a position ending in 0 only past the cut', { scene: 's1', position: `${'k'.repeat(200)}0` }, { position: 'k'.repeat(200) }],
    ['over-long texts', { scene: 's1', lens: 'l'.repeat(41), duration: 'd'.repeat(45), description: 'x'.repeat(5001), notes: 'n'.repeat(6000) }, { lens: 'l'.repeat(40), duration: 'd'.repeat(40), description: 'x'.repeat(5000), notes: 'n'.repeat(5000) }],
    ['a cut that keeps a character whole', { scene: 's1', lens: `${'l'.repeat(39)}😀😀` }, { lens: `${'l'.repeat(39)}😀` }],
    ['wrong types', { scene: 's1', lens: 35, description: ['a'], notes: { a: 1 }, image: 7, sketch: true }, { lens: '', description: '', notes: '', image: null, sketch: null }],
    ['empty frame ids', { scene: 's1', image: '', sketch: '' }, { image: null, sketch: null }],
    ['over-long frame ids', { scene: 's1', image: 'i'.repeat(70), sketch: 'k'.repeat(65) }, { image: 'i'.repeat(64), sketch: 'k'.repeat(64) }],
  ])('%s', (_name, value, expected) => {
    const [shot] = readShots(stored({ a: value }));
    expect(shot).toMatchObject({ id: 'a', ...expected });
  });

  it('skips entries without a scene or that are no map, and cuts the scene id', () => {
    const doc = stored({ a: { scene: '' }, b: { size: 'wide' }, c: 'text', d: { scene: 9 }, e: { scene: 's'.repeat(80) } });
    expect(readShots(doc).map((shot) => [shot.id, shot.scene])).toEqual([['e', 's'.repeat(64)]]);
  });

  it('orders a scene by position, then by id, leaving other scenes out', () => {
    const doc = stored({ z: { scene: 's1', position: 'k' }, b: { scene: 's1', position: 'bad!' }, a: { scene: 's1' }, m: { scene: 's2', position: '1' }, c: { scene: 's1', position: 'c' } });
    expect(order(doc)).toEqual(['c', 'a', 'b', 'z']);
  });
});

describe('adding and moving shots', () => {
  it('gives three new shots i, r and w, numbered from 1', () => {
    const doc = new Y.Doc();
    for (const id of ['a', 'b', 'c']) expect(addShot(doc, id, 's1', null)).toBe(true);
    expect(positions(doc)).toEqual(['i', 'r', 'w']);
    expect(order(doc).map((_id, place) => shotNumber('12', place))).toEqual(['12/1', '12/2', '12/3']);
  });

  it('adds after the anchor, at the end for an unknown anchor, and refuses a taken id', () => {
    const doc = new Y.Doc();
    addShot(doc, 'a', 's1', null);
    addShot(doc, 'b', 's1', null);
    addShot(doc, 'c', 's1', 'a');
    addShot(doc, 'd', 's1', 'gone');
    expect(order(doc)).toEqual(['a', 'c', 'b', 'd']);
    expect(addShot(doc, 'a', 's2', null)).toBe(false);
    expect(readShots(doc).find((shot) => shot.id === 'a')?.scene).toBe('s1');
  });

  it('refuses the shot past the limit and keeps the map as it was', () => {
    const doc = new Y.Doc();
    const map = doc.getMap<unknown>(shotsMapName);
    doc.transact(() => {
      for (let i = 0; i < shotLimits.shots - 1; i += 1) map.set(`x${i}`, new Y.Map());
    });
    expect(shotRoomLeft(doc)).toBe(true);
    expect(addShot(doc, 'last', 's1', null)).toBe(true);
    expect(shotRoomLeft(doc)).toBe(false);
    expect(addShot(doc, 'over', 's1', null)).toBe(false);
    expect(map.size).toBe(shotLimits.shots);
    expect(map.has('over')).toBe(false);
  });

  it('moves the third shot before the first with a key below "i", writing one key', () => {
    const doc = new Y.Doc();
    for (const id of ['a', 'b', 'c']) addShot(doc, id, 's1', null);
    const changed: string[] = [];
    doc.getMap(shotsMapName).observeDeep((events) => events.forEach((event) => changed.push(...[...event.keys.keys()].map((key) => `${String(event.path[0] ?? '')}.${key}`))));
    moveShot(doc, 'c', 'a', 'before');
    expect(order(doc)).toEqual(['c', 'a', 'b']);
    expect(positions(doc)[0]! < 'i').toBe(true);
    expect(changed).toEqual(['c.position']);
  });

  it('renumbers the whole scene once when the neighbours share a key', () => {
    const doc = stored({ a: { scene: 's1', position: 'k' }, b: { scene: 's1', position: 'k' }, c: { scene: 's1', position: 'w' }, o: { scene: 's2', position: 'k' } });
    moveShot(doc, 'c', 'a', 'after');
    expect(order(doc)).toEqual(['a', 'c', 'b']);
    const keys = positions(doc);
    expect(new Set(keys).size).toBe(3);
    expect([...keys].sort()).toEqual(keys);
    expect(positions(doc, 's2')).toEqual(['k']);
  });

  it.each([
    ['a shot onto itself', 'a', 'a'],
    ['an unknown shot', 'nope', 'a'],
    ['a shot whose scene is gone', 'x', 'a'],
  ])('leaves the order alone for %s', (_name, id, target) => {
    const doc = stored({ a: { scene: 's1', position: 'i' }, b: { scene: 's1', position: 'r' }, x: { position: 'a' } });
    moveShot(doc, id, target, 'before');
    expect(positions(doc)).toEqual(['i', 'r']);
    expect(doc.getMap<Y.Map<unknown>>(shotsMapName).get('x')?.get('position')).toBe('a');
  });

  it.each([
    ['b', 'earlier', { id: 'a', place: 'before' }],
    ['b', 'later', { id: 'c', place: 'after' }],
    ['a', 'earlier', null],
    ['c', 'later', null],
  ] as const)('steps %s %s', (id, step, expected) => {
    const doc = new Y.Doc();
    for (const shot of ['a', 'b', 'c']) addShot(doc, shot, 's1', null);
    expect(stepTarget(sceneShots(readShots(doc), 's1'), id, step)).toEqual(expected);
  });
});

describe('editing shots', () => {
  it('writes, cuts and deletes fields by the patch, ignoring unknown ids', () => {
    const doc = new Y.Doc();
    addShot(doc, 'a', 's1', null);
    updateShot(doc, 'a', { size: 'wide', lens: '35 mm', description: 'd'.repeat(6000), notes: 'Ton' });
    updateShot(doc, 'a', { lens: '', notes: null });
    updateShot(doc, 'nope', { size: 'pov' });
    const entry = doc.getMap<Y.Map<unknown>>(shotsMapName).get('a')!;
    expect(entry.toJSON()).toEqual({ scene: 's1', position: 'i', size: 'wide', description: 'd'.repeat(5000) });
    expect(doc.getMap(shotsMapName).has('nope')).toBe(false);
  });

  it('keeps one frame: an image removes the sketch and its entry, drawing is refused over an image', () => {
    const doc = new Y.Doc();
    addShot(doc, 'a', 's1', null);
    expect(drawShotSketch(doc, 'a', 'k1', 'Skizze zu Einstellung 1/1', '2026-12-17')).toBe('k1');
    expect(drawShotSketch(doc, 'a', 'k2', 'again', '2026-12-17')).toBe('k1');
    expect(readSketches(doc).map((sketch) => [sketch.id, sketch.name])).toEqual([['k1', 'Skizze zu Einstellung 1/1']]);
    setShotImage(doc, 'a', 'img1');
    expect(readShots(doc)[0]).toMatchObject({ image: 'img1', sketch: null });
    expect(doc.getMap(sketchesMapName).size).toBe(0);
    expect(drawShotSketch(doc, 'a', 'k3', 'x', '2026-12-17')).toBeNull();
    expect(doc.getMap(sketchesMapName).size).toBe(0);
    removeShotFrame(doc, 'a');
    expect(readShots(doc)[0]).toMatchObject({ image: null, sketch: null });
    expect(drawShotSketch(doc, 'a', 'k4', 'x', '2026-12-17')).toBe('k4');
  });

  it('deletes a shot with its sketch and leaves other sketches', () => {
    const doc = new Y.Doc();
    addShot(doc, 'a', 's1', null);
    addShot(doc, 'b', 's1', null);
    drawShotSketch(doc, 'a', 'k1', 'a', '2026-12-17');
    drawShotSketch(doc, 'b', 'k2', 'b', '2026-12-17');
    removeShotFrame(doc, 'nope');
    deleteShot(doc, 'a');
    expect(order(doc)).toEqual(['b']);
    expect(readSketches(doc).map((sketch) => sketch.id)).toEqual(['k2']);
  });

  it.each([
    ['an empty shot', {}, false],
    ['blank texts', { description: '  \n', notes: ' ' }, false],
    ['only notes', { notes: 'Regen' }, true],
    ['a description', { description: 'Tür' }, true],
    ['an image', { image: 'img' }, true],
    ['a sketch', { sketch: 'k' }, true],
  ])('asks before deleting %s: %s', (_name, fields, asks) => {
    const [shot] = readShots(stored({ a: { scene: 's1', ...fields } }));
    expect(shotNeedsConfirm(shot as Shot)).toBe(asks);
  });
});

describe('labels and captions', () => {
  it('has a German and an English label for every value, none repeated within a set', () => {
    for (const [values, german, english] of [
      [shotSizes, shotsGerman.sizes, shotsEnglish.sizes],
      [shotAngles, shotsGerman.angles, shotsEnglish.angles],
      [shotMoves, shotsGerman.moves, shotsEnglish.moves],
    ] as const) {
      expect(Object.keys(german)).toEqual([...values]);
      expect(Object.keys(english)).toEqual([...values]);
      expect(new Set(Object.values(english)).size).toBe(values.length);
    }
  });

  it.each([
    ['every part', { size: 'closeUp', angle: 'low', move: 'dolly', lens: ' 35 mm ', duration: '5 s' }, '3/2 · Close-up · Low angle · Dolly · 35 mm · 5 s'],
    ['blank and missing parts left out', { angle: 'bird', lens: '   ', duration: '2 s' }, "3/2 · Bird's eye · 2 s"],
    ['nothing but the number', {}, '3/2'],
  ])('captions %s', (_name, fields, caption) => {
    const [shot] = readShots(stored({ a: { scene: 's1', ...fields } }));
    expect(shotCaption(shotNumber('3', 1), shot as Shot, englishLabels)).toBe(caption);
  });

  it('hands the storyboard export the labels, which its frames show in the caption', () => {
    const doc = new Y.Doc();
    addShot(doc, 'a', 's1', null);
    addShot(doc, 'b', 's1', null);
    updateShot(doc, 'a', { size: 'wide', move: 'crane', description: 'Die Stadt bei Nacht', notes: 'Regen' });
    updateShot(doc, 'b', { image: 'img1' });
    const shots = sceneShots(readShots(doc), 's1').map((shot) => storyboardShotOf(shot, englishLabels));
    const layout = storyboardLayout([{ id: 's1', number: '4', heading: 'EXT. STADT – NACHT', shots }], { title: 'Storyboard', subtitle: '' }, { scene: (n, h) => `${n}  ${h}`, continued: (h) => `${h} (cont.)` }, { width: 842, height: 595 });
    const frames = layout.pages.flatMap((page) => page.items).filter((item) => item.kind === 'frame');
    expect(frames.map((frame) => [frame.title.join(' '), frame.lines.join('|'), frame.image])).toEqual([
      ['4/1 · Wide · Crane', 'Die Stadt bei Nacht|Regen', null],
      ['4/2', '', 'img1'],
    ]);
  });

  it.each([
    ['board', 'board'],
    ['list', 'list'],
    ['Board', 'list'],
    [undefined, 'list'],
    [1, 'list'],
  ])('reads the stored mode %s as %s', (value, mode) => {
    expect(readShotsMode(value)).toBe(mode);
  });
});

describe('stepping through the presentation', () => {
  it.each([
    [0, 'ArrowRight', 5, 1],
    [1, 'ArrowDown', 5, 2],
    [2, 'PageDown', 5, 3],
    [4, 'ArrowRight', 5, 4],
    [3, 'ArrowLeft', 5, 2],
    [2, 'ArrowUp', 5, 1],
    [0, 'PageUp', 5, 0],
    [3, 'Home', 5, 0],
    [1, 'End', 5, 4],
    [0, 'End', 1, 0],
    [2, 'Enter', 5, null],
  ])('from %i with %s among %i goes to %s', (at, key, count, expected) => {
    expect(presentationStep(at, key, count)).toBe(expected);
  });
});

describe('the printed shot list', () => {
  const labels: ShotListLabels = {
    ...englishLabels,
    title: shotsGerman.pdfList,
    scene: (number, heading) => `${number}  ${heading}`,
    column: (column) => shotsGerman.columns[column],
  };
  const scenes = [
    { id: 's1', number: '1', headingText: 'INT. KÜCHE – NACHT' },
    { id: 's2', number: '2', headingText: 'EXT. HOF – TAG' },
    { id: 's3', number: '3', headingText: 'INT. FLUR – TAG' },
  ];
  /** Scene 3 before scene 1 in the map, scene 2 without shots, one shot of a scene no longer in the script. */
  function shotList() {
    const doc = new Y.Doc();
    addShot(doc, 'c', 's3', null);
    updateShot(doc, 'c', { notes: 'Nur Notiz' });
    addShot(doc, 'a', 's1', null);
    addShot(doc, 'b', 's1', null);
    updateShot(doc, 'a', { size: 'closeUp', angle: 'low', move: 'dolly', lens: '35 mm', duration: '5 s', description: 'Anna am Herd', notes: 'Dampf   ' });
    updateShot(doc, 'b', { description: '   ', notes: '' });
    moveShot(doc, 'b', 'a', 'before');
    addShot(doc, 'gone', 's9', null);
    updateShot(doc, 'gone', { description: 'Gestrichen' });
    return shotListDocument(scenes, readShots(doc), labels, 'Nachtzug · Stand 17.12.2026');
  }

  it('has a heading and a table for each scene with shots, in script order, the texts joined by a line break', () => {
    const printed = shotList();
    expect(printed.title).toBe('Shotlist');
    expect(printed.subtitle).toBe('Nachtzug · Stand 17.12.2026');
    expect(printed.blocks.map((block) => (block.kind === 'heading' ? block.text : block.kind === 'table' ? block.rows : block.kind))).toEqual([
      '1  INT. KÜCHE – NACHT',
      [
        ['1/1', '', '', '', '', '', ''],
        ['1/2', 'Close-up', 'Low angle', 'Dolly', '35 mm', '5 s', 'Anna am Herd\nDampf   '],
      ],
      '3  INT. FLUR – TAG',
      [['3/1', '', '', '', '', '', 'Nur Notiz']],
    ]);
    const table = printed.blocks[1]!;
    expect(table.kind === 'table' && table.columns).toEqual([
      { title: 'Nr.', width: 7 },
      { title: 'Größe', flex: 2 },
      { title: 'Winkel', flex: 2 },
      { title: 'Bewegung', flex: 2 },
      { title: 'Objektiv', width: 8 },
      { title: 'Dauer', width: 8 },
      { title: 'Beschreibung', flex: 5 },
    ]);
  });

  it('has no blocks when no scene has shots', () => {
    expect(shotListDocument(scenes, [], labels, '').blocks).toEqual([]);
  });

  it('prints in landscape with the scene headings and the notes on their own line', async () => {
    const saved: SaveFileRequest[] = [];
    await exportPrintDocument(shotList(), 'landscape', {
      formatProfile: 'screenplay-a4',
      name: 'Nachtzug – Shotlist',
      language: 'de',
      pageLabel: (page, pages) => `Seite ${page} von ${pages}`,
      dialogTitle: 'Als PDF speichern',
      typeName: 'PDF-Dokument',
      platform: {
        saveFile: async (request) => {
          saved.push(request);
          return { saved: true, fileName: request.suggestedName };
        },
      },
    });
    expect(saved.map((request) => request.suggestedName)).toEqual(['Nachtzug – Shotlist.pdf']);
    const path = writeTemp(saved[0]!.data);
    const check = run('qpdf', ['--check', path]);
    expect(check.status, check.stdout + check.stderr).toBe(0);
    const [width, height] = pdfInfo(path)['Page size']!.split(/\s+/u).filter((part) => /^[\d.]+$/u.test(part)).map(Number);
    expect(width!).toBeGreaterThan(height!);
    const text = run('pdftotext', ['-layout', '-enc', 'UTF-8', path, '-']).stdout;
    expect(text).toMatch(/^SHOTLIST$/mu);
    expect(text).toMatch(/^1 +INT\. KÜCHE – NACHT$/mu);
    expect(text).toMatch(/^1\/2 +Close-up +Low angle +Dolly +35 mm +5 s +Anna am Herd\n +Dampf$/mu);
    expect(text).toMatch(/^3\/1 +Nur Notiz$/mu);
    expect(text).not.toContain('Gestrichen');
  });
});

