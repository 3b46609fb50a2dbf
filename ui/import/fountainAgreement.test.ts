import { Fountain } from 'fountain-js';
import { describe, expect, it } from 'vitest';
import { readFountain } from './fountain';
import { optionsFor } from './frame';

const structural = new Set(['title', 'dialogue_begin', 'dialogue_end', 'dual_dialogue_begin', 'dual_dialogue_end', 'boneyard_begin', 'boneyard_end', 'spaces']);

/** The independent parser's element types, with scene numbers and dual cues. */
function theirs(text: string): string[] {
  const tokens = new Fountain().parse(text, true).tokens;
  const out: string[] = [];
  let dualNext = false;
  for (const token of tokens) {
    if (token.type === 'dual_dialogue_begin') continue;
    if (token.type === 'dialogue_begin' && token.dual === 'right') dualNext = true;
    if (structural.has(token.type) || (token.is_title ?? false)) continue;
    let entry = token.type;
    if (token.type === 'scene_heading' && token.scene_number) entry += ` #${token.scene_number}`;
    if (token.type === 'character' && dualNext) {
      entry += ' ^';
      dualNext = false;
    }
    out.push(entry);
  }
  return out;
}

function ours(text: string): string[] {
  return readFountain(text, optionsFor('en', 'x')).document.elements.map((element) => {
    let entry: string = element.type;
    if (element.type === 'centered') entry = 'centered';
    if (element.type === 'scene_heading' && element.scene?.lockedNumber) entry += ` #${element.scene.lockedNumber}`;
    if (element.type === 'character' && element.dual) entry += ' ^';
    return entry;
  });
}

const corpus: [string, string][] = [
  ['headings, action and a transition', 'INT. HOUSE - DAY\n\nShe waits.\n\nCUT TO:\n\nEXT. ROAD - NIGHT\n\nRain.'],
  ['forced elements', '.FLASHBACK\n\n!LOUD ACTION\n\n@Noah\nHi.\n\n> FADE OUT'],
  ['speech with parenthetical', 'NOAH\n(beat)\nHello.\n\nMIA (V.O.)\nYes.'],
  ['dual dialogue', 'ANA\nYes.\n\nBEN ^\nNo.'],
  ['centred, page break, lyrics', '> THE END <\n\n===\n\n~La la\n~Lo lo'],
  ['sections', '# Act one\n\n## Sequence\n\nINT. A - DAY\n\nAction.'],
  ['scene number with dots', 'INT. A - DAY #1.2-A#\n\nAction.'],
  ['title page then body', 'Title: T\nAuthor: A\n\nINT. A - DAY\n\nAction.'],
  ['all caps line before a blank', 'INT. A - DAY\n\nBANG\n\nQuiet.'],
  ['sections deeper than three levels', '#### Deep\n\nAction.'],
  ['an unterminated boneyard leaves the rest in', 'Keep.\n\n/* open\n\nRest.'],
  ['a closed boneyard is dropped', 'Keep.\n\n/* gone\n\nstill gone */\n\nRest.'],
  ['heading-like line inside action', 'She runs.\nINT. HALL - DAY\nStops.'],
];

describe('agreement with an independent Fountain parser', () => {
  it.each(corpus)('%s', (_name, text) => {
    expect(ours(text)).toEqual(theirs(text));
  });
});

// Where our reader has rules of its own, both answers are pinned.
const differences: [string, string, string[], string[]][] = [
  ['a synopsis after a heading belongs to the scene', 'INT. A - DAY\n\n= They meet.\n\nAction.', ['scene_heading', 'synopsis', 'action'], ['scene_heading', 'action']],
  ['a note block after a heading becomes the scene notes', 'INT. A - DAY\n\n[[Call the owner]]\n\nAction.', ['scene_heading', 'note', 'action'], ['scene_heading', 'action']],
  [
    'a forced number leaves the other scenes their positions, kept as numbers',
    'INT. HOUSE - DAY\n\nShe waits.\n\nCUT TO:\n\nEXT. ROAD - NIGHT #7#\n\nRain.',
    ['scene_heading', 'action', 'transition', 'scene_heading #7', 'action'],
    ['scene_heading #1', 'action', 'transition', 'scene_heading #7', 'action'],
  ],
  ['a synopsis elsewhere is kept as a note', '= Loose idea.\n\nAction.', ['synopsis', 'action'], ['note', 'action']],
];

describe('where our rules differ', () => {
  it.each(differences)('%s', (_name, text, independent, own) => {
    expect(theirs(text)).toEqual(independent);
    expect(ours(text)).toEqual(own);
  });
});
