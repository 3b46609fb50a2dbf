/**
 * Small scripts for the layout, text and PDF tests: each shows one thing the page layout must get
 * right. Ids are fixed so that layout dumps stay readable.
 */
import type { ScreenplayContent, ScreenplayMeta, ScriptElement, SceneData, TextRun } from '../contentSchema';

type Extra = Partial<{ scene: SceneData; dual: true; revised: number; pageStart: { page: number; line: number }; target: string }>;

export function element(id: string, type: ScriptElement['type'], content: string | TextRun[] = '', extra: Extra = {}): ScriptElement {
  if (type === 'page_break') return { id, type };
  const runs = typeof content === 'string' ? (content === '' ? [] : [{ text: content }]) : content;
  return { id, type, content: runs, ...(type === 'section' ? { level: 1 } : {}), ...extra } as ScriptElement;
}

export function imageElement(id: string, asset: string, caption?: string): ScriptElement {
  return { id, type: 'image', asset, pixelWidth: 800, pixelHeight: 400, width: 50, ...(caption !== undefined ? { caption } : {}) };
}

export function script(elements: ScriptElement[], meta: Partial<ScreenplayMeta> = {}): ScreenplayContent {
  return {
    formatVersion: 1,
    meta: {
      titlePage: { title: '', credit: '', authors: [], source: '', draftDate: '', contact: '' },
      language: 'en',
      formatProfile: 'screenplay-us-letter',
      ...meta,
    },
    elements,
  };
}

const words = 'the rain keeps falling on the old harbour while gulls circle above the quiet boats'.split(' ');

/** Text of about `count` words, the same for the same arguments. */
export function prose(count: number, seed = 0): string {
  const out: string[] = [];
  for (let i = 0; i < count; i++) out.push(words[(i * 7 + seed) % words.length]!);
  return out.join(' ');
}

export const titledScript = script(
  [
    element('h1', 'scene_heading', 'int. harbour office - night'),
    element('a1', 'action', 'Mara studies a chart under a lamp.'),
    element('c1', 'character', 'Mara'),
    element('p1', 'parenthetical', '(quietly)'),
    element('d1', 'dialogue', [{ text: 'It was ' }, { text: 'never', marks: ['italic'] }, { text: ' here.' }]),
    element('t1', 'transition', 'cut to:'),
  ],
  {
    titlePage: {
      title: 'The Last Ferry',
      credit: '',
      authors: ['  Ada Brandt ', '', 'Jon Ree'],
      source: 'Based on the novel\n\nby Ilse Kern',
      draftDate: 'Draft 3, 2026-12-01',
      contact: 'Ada Brandt\nHafenstraße 4, 20457 Hamburg\n+49 40 123456',
    },
  },
);

export const dualScript = script([
  element('h1', 'scene_heading', 'EXT. PIER - DAY'),
  element('c1', 'character', 'MARA'),
  element('d1', 'dialogue', 'Hold the rope!'),
  element('c2', 'character', 'JON ^'),
  element('p2', 'parenthetical', '(shouting)'),
  element('d2', 'dialogue', 'I have it, I have it, let go now.'),
  element('a1', 'action', 'The ferry drifts.'),
]);

/** A speech that the pagination splits across pages 1 and 2. */
export const splitSpeechScript = script([
  element('h1', 'scene_heading', 'INT. CABIN - NIGHT'),
  element('a1', 'action', prose(420)),
  element('c1', 'character', 'MARA (V.O.)'),
  element('d1', 'dialogue', prose(70, 3)),
  element('a2', 'action', 'Silence.'),
]);

/** Pages locked at 1, 2 and 3; page 2 has since grown past its end. */
export const lockedScript = script([
  element('h1', 'scene_heading', 'INT. DECK - DAY', { scene: { lockedNumber: '12' } }),
  element('a1', 'action', prose(40)),
  element('h2', 'scene_heading', 'INT. ENGINE ROOM - DAY', { pageStart: { page: 2, line: 0 } }),
  element('a2', 'action', prose(700, 1)),
  element('h3', 'scene_heading', 'EXT. DOCK - DAY', { pageStart: { page: 3, line: 0 } }),
  element('a3', 'action', 'The lines are cast off.'),
]);

export const assetA = 'a'.repeat(64);
export const assetB = 'b'.repeat(64);

export const imageScript = script([
  element('h1', 'scene_heading', 'EXT. COAST - DAY'),
  imageElement('i1', assetA, 'The coast from above'),
  element('a1', 'action', 'Waves.'),
  element('pb', 'page_break'),
  imageElement('i2', assetB),
]);

export const revisedScript = script(
  [
    element('h1', 'scene_heading', 'INT. HARBOUR OFFICE - NIGHT', { revised: 1 }),
    element('a1', 'action', [{ text: prose(14) + ' ' }, { text: prose(16, 2), revision: 2 }, { text: ' ' + prose(14, 5) }]),
    element('a2', 'action', 'Unchanged line.'),
    element('h2', 'scene_heading', 'INT. OLD SCENE - DAY', { scene: { omitted: true } }),
    element('a3', 'action', 'This is not printed.'),
    element('h3', 'scene_heading', 'INT. NEW SCENE - DAY'),
    element('pb', 'page_break'),
    element('a4', 'action', 'Second page.'),
  ],
  { revisions: { rounds: [{ round: 1, date: '2026-11-02' }, { round: 2, date: '2026-12-01' }], tracking: true } },
);

/** About `pages` pages of alternating action and dialogue in numbered scenes. */
export function longScript(pages: number): ScreenplayContent {
  const elements: ScriptElement[] = [];
  const scenes = pages * 2;
  for (let s = 0; s < scenes; s++) {
    elements.push(element(`h${s}`, 'scene_heading', `${s % 2 === 0 ? 'INT' : 'EXT'}. PLACE ${s} - ${s % 3 === 0 ? 'NIGHT' : 'DAY'}`));
    elements.push(element(`a${s}`, 'action', prose(45, s)));
    elements.push(element(`c${s}`, 'character', s % 2 === 0 ? 'MARA' : 'JON'));
    elements.push(element(`d${s}`, 'dialogue', prose(30, s + 1)));
    elements.push(element(`b${s}`, 'action', prose(25, s + 2)));
    elements.push(element(`e${s}`, 'character', s % 2 === 0 ? 'JON' : 'MARA'));
    elements.push(element(`f${s}`, 'dialogue', prose(20, s + 3)));
  }
  return script(elements, { titlePage: { title: 'Long Night', credit: '', authors: ['Ada Brandt'], source: '', draftDate: '', contact: '' } });
}
