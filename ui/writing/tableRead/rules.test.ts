// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { takesTurnKey, type TurnKeyEvent } from './keyboard';
import type { MemberReader } from './records';
import { memberOfChoice, readerChoices, rolesOf } from './roles';

document.body.innerHTML = `
  <div id="page"><p id="plain">text</p></div>
  <input id="input"><textarea id="area"></textarea><select id="select"></select><button id="button">b</button>
  <a id="link" href="#x">l</a><a id="anchor">no link</a>
  <div contenteditable="true"><p id="editable">e</p></div><div contenteditable="false"><p id="fixed">f</p></div>
  <div role="dialog"><p id="inDialog">d</p></div><span id="menuitem" role="menuitem">m</span><div role="grid"><span id="cell">c</span></div>
`;
const at = (id: string) => document.getElementById(id)!;
const press = (patch: Partial<TurnKeyEvent> = {}): TurnKeyEvent => ({
  key: ' ',
  altKey: false,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  repeat: false,
  isComposing: false,
  defaultPrevented: false,
  target: at('plain'),
  ...patch,
});
const myTurn = { mine: true, sent: false, reading: { paused: false } };

describe('the turn key', () => {
  it.each<[string, Partial<TurnKeyEvent>, boolean]>([
    ['Space on the page', {}, true],
    ['Enter on the page', { key: 'Enter' }, true],
    ['Space on the body', { target: document.body }, true],
    ['Space on a plain anchor', { target: at('anchor') }, true],
    ['Space outside editable content', { target: at('fixed') }, true],
    ['another key', { key: 'a' }, false],
    ['with Alt', { altKey: true }, false],
    ['with Ctrl', { ctrlKey: true }, false],
    ['with Meta', { metaKey: true }, false],
    ['with Shift', { shiftKey: true }, false],
    ['repeated', { repeat: true }, false],
    ['during composition', { isComposing: true }, false],
    ['already handled', { defaultPrevented: true }, false],
    ['in an input', { target: at('input') }, false],
    ['in a text area', { target: at('area') }, false],
    ['in a select', { target: at('select') }, false],
    ['on a button', { target: at('button') }, false],
    ['on a link', { target: at('link') }, false],
    ['in editable content', { target: at('editable') }, false],
    ['inside a dialog', { target: at('inDialog') }, false],
    ['on a menu item', { target: at('menuitem') }, false],
    ['inside a grid', { target: at('cell') }, false],
  ])('%s', (_name, patch, taken) => {
    expect(takesTurnKey(press(patch), myTurn)).toBe(taken);
  });

  it.each([
    ['passed on', { ...myTurn, sent: true }],
    ['paused', { ...myTurn, reading: { paused: true } }],
    ["not the user's turn", { ...myTurn, mine: false }],
    ['no reading', { ...myTurn, reading: null }],
  ])('is not taken when %s', (_name, state) => {
    expect(takesTurnKey(press(), state)).toBe(false);
  });
});

const member = (id: string, name = id): MemberReader => ({ kind: 'member', id, name });

describe('roles and readers', () => {
  it("lists a member's roles in script order, then the assigned names not in the script, sorted", () => {
    const assignments = new Map([
      ['ZORA', member('u-b')],
      ['BEN', member('u-b')],
      ['ANNA', member('u-a')],
      ['CARL', member('u-b')],
      ['ALTE FRAU', member('u-b')],
    ]);
    expect(rolesOf('u-b', assignments, ['CARL', 'ANNA', 'BEN'])).toEqual(['CARL', 'BEN', 'ALTE FRAU', 'ZORA']);
    expect(rolesOf('u-x', assignments, ['CARL'])).toEqual([]);
  });

  it('offers a voice, the present people with the user marked, and an assigned reader who is away', () => {
    const present = [
      { id: 'u-a', name: 'Ada', color: '#1971c2', here: true, joined: true },
      { id: 'u-b', name: 'Bea', color: '#1971c2', here: false, joined: false },
    ];
    expect(readerChoices(present, 'u-b', member('u-c', 'Cem'))).toEqual([
      { value: '#voice', kind: 'voice', name: '' },
      { value: 'member:u-a', kind: 'present', name: 'Ada' },
      { value: 'member:u-b', kind: 'you', name: 'Bea' },
      { value: 'member:u-c', kind: 'away', name: 'Cem' },
    ]);
    expect(readerChoices(present, null, member('u-a')).map((choice) => choice.value)).toEqual(['#voice', 'member:u-a', 'member:u-b']);
    expect([memberOfChoice('member:u-a'), memberOfChoice('#voice')]).toEqual(['u-a', null]);
  });
});
