import { describe, expect, it } from 'vitest';
import { deleteBackward, deleteForward, textEdit, textReplacement, wordAfter, wordBefore, type ElementSpan, type OwnPlaced } from './arithmetic';

// One element whose content runs from 1 to 21: "Anna geht nach Hause".
const element: ElementSpan = { start: 1, end: 21, text: 'Anna geht nach Hause' };
const own = (id: string, from: number, to: number, inserted = ''): OwnPlaced => ({ id, from, to, inserted });

describe('typing and replacing while suggesting', () => {
  it.each([
    ['a point with nothing pending creates an insertion', [], 5, 5, ' X', { writes: [{ kind: 'create', from: 5, to: 5, inserted: ' X' }], cursor: 5 }],
    ['typing at the end of an own insertion extends it', [own('s', 5, 5, ' X')], 5, 5, 'y', { writes: [{ kind: 'update', id: 's', from: 5, to: 5, inserted: ' Xy' }], cursor: 5 }],
    ['typing at the end of an own replacement extends its text', [own('s', 6, 10, 'lief')], 10, 10, 't', { writes: [{ kind: 'update', id: 's', from: 6, to: 10, inserted: 'lieft' }], cursor: 10 }],
    ['typing at the start of an own deletion turns it into a replacement', [own('s', 6, 10)], 6, 6, 'lief', { writes: [{ kind: 'update', id: 's', from: 6, to: 10, inserted: 'lief' }], cursor: 10 }],
    ['typing over a word replaces it', [], 6, 10, 'lief', { writes: [{ kind: 'create', from: 6, to: 10, inserted: 'lief' }], cursor: 10 }],
    [
      'typing over two own suggestions merges them, keeping the text of the one reaching beyond',
      [own('b', 12, 16, 'zum'), own('a', 5, 6, '!')],
      5,
      14,
      'X',
      { writes: [{ kind: 'update', id: 'a', from: 5, to: 16, inserted: 'Xzum' }, { kind: 'remove', id: 'b' }], cursor: 16 },
    ],
    ['a point suggestion at the edge of the range is not merged', [own('p', 6, 6, 'Q')], 6, 10, 'lief', { writes: [{ kind: 'create', from: 6, to: 10, inserted: 'lief' }], cursor: 10 }],
    ['an empty text over a range deletes it', [own('d', 10, 12)], 6, 10, '', { writes: [{ kind: 'update', id: 'd', from: 6, to: 12, inserted: '' }], cursor: 6 }],
    ['an empty text at a point changes nothing', [], 6, 6, '', { writes: [], cursor: 6 }],
  ] as const)('%s', (_name, pending, from, to, text, expected) => {
    expect(textEdit(element, pending, from, to, text)).toEqual({ ok: true, ...expected });
  });

  it.each([
    ['a line feed', 5, 5, 'a\nb'],
    ['a carriage return', 5, 5, 'a\rb'],
    ['a range leaving the element', 18, 25, 'x'],
  ])('refuses %s as structure', (_name, from, to, text) => {
    expect(textEdit(element, [], from, to, text)).toEqual({ ok: false, reason: 'structure' });
  });

  it('refuses outside a text element as structure', () => {
    expect(textEdit(null, [], 5, 5, 'x')).toEqual({ ok: false, reason: 'structure' });
  });
});

describe('deleting while suggesting', () => {
  it.each([
    ['Backspace in text deletes the character before', [], 10, false, { writes: [{ kind: 'create', from: 9, to: 10, inserted: '' }], cursor: 9 }],
    ['Backspace at the end of an own insertion takes its last character', [own('s', 5, 5, 'ab')], 5, false, { writes: [{ kind: 'update', id: 's', from: 5, to: 5, inserted: 'a' }], cursor: 5 }],
    ['Backspace on the last inserted character removes the insertion', [own('s', 5, 5, 'a')], 5, false, { writes: [{ kind: 'remove', id: 's' }], cursor: 5 }],
    ['Backspace on a replacement keeps its deletion', [own('s', 6, 10, 'x')], 10, false, { writes: [{ kind: 'update', id: 's', from: 6, to: 10, inserted: '' }], cursor: 10 }],
    ['a surrogate pair counts as one character', [own('s', 5, 5, 'a😀')], 5, false, { writes: [{ kind: 'update', id: 's', from: 5, to: 5, inserted: 'a' }], cursor: 5 }],
    ['Backspace after an own deletion extends it backwards', [own('d', 9, 10)], 10, false, { writes: [{ kind: 'update', id: 'd', from: 8, to: 10, inserted: '' }], cursor: 8 }],
    ['Backspace by word deletes the word and the blank after it', [], 11, true, { writes: [{ kind: 'create', from: 6, to: 11, inserted: '' }], cursor: 6 }],
    ['Backspace by word on an insertion takes its last word', [own('s', 5, 5, ' sehr schnell')], 5, true, { writes: [{ kind: 'update', id: 's', from: 5, to: 5, inserted: ' sehr ' }], cursor: 5 }],
    ['Backspace over an own deletion reaching the start writes nothing', [own('d', 1, 5)], 5, false, { writes: [], cursor: 1 }],
  ] as const)('%s', (_name, pending, at, byWord, expected) => {
    expect(deleteBackward(element, pending, at, at, byWord)).toEqual({ ok: true, ...expected });
  });

  it.each([
    ['Delete deletes the next character', [], 6, false, { writes: [{ kind: 'create', from: 6, to: 7, inserted: '' }], cursor: 7 }],
    ['Delete by word deletes the next word', [], 5, true, { writes: [{ kind: 'create', from: 5, to: 10, inserted: '' }], cursor: 10 }],
    ['Delete before an own deletion extends it forwards', [own('d', 6, 10)], 6, false, { writes: [{ kind: 'update', id: 'd', from: 6, to: 11, inserted: '' }], cursor: 11 }],
    ['Delete over a deletion up to the end writes nothing', [own('d', 15, 21)], 15, false, { writes: [], cursor: 21 }],
  ] as const)('%s', (_name, pending, at, byWord, expected) => {
    expect(deleteForward(element, pending, at, at, byWord)).toEqual({ ok: true, ...expected });
  });

  it('deletes a selection as one range', () => {
    expect(deleteBackward(element, [own('i', 8, 8, 'x')], 6, 10, false)).toEqual({ ok: true, writes: [{ kind: 'update', id: 'i', from: 6, to: 10, inserted: 'x' }], cursor: 6 });
  });

  it.each([
    ['Backspace at the start of the element', () => deleteBackward(element, [], 1, 1, false)],
    ['Delete at the end of the element', () => deleteForward(element, [], 21, 21, false)],
    ['deleting outside a text element', () => deleteBackward(null, [], 5, 5, false)],
  ])('refuses %s as structure', (_name, run) => {
    expect(run()).toEqual({ ok: false, reason: 'structure' });
  });

  it('never merges with suggestions it is not given (other authors’ are not in the working set)', () => {
    expect(textEdit(element, [], 5, 5, 'x')).toEqual({ ok: true, writes: [{ kind: 'create', from: 5, to: 5, inserted: 'x' }], cursor: 5 });
  });
});

describe('word extents and text replacements', () => {
  it.each([
    ['Anna geht  ', 6],
    ['Anna geht...', 3],
    ['foo_bar1', 8],
    ['   ', 3],
    ['Straße', 6],
  ])('the word before the end of %j is %i units long', (text, length) => {
    expect(wordBefore(text)).toBe(length);
  });

  it.each([
    ['  geht weiter', 6],
    ['!? nein', 2],
    ['x', 1],
  ])('the word at the start of %j is %i units long', (text, length) => {
    expect(wordAfter(text)).toBe(length);
  });

  it.each([
    ['Anna geht', 'Anna ging', { start: 6, end: 9, text: 'ing' }],
    ['Anna geht', 'Anna geht', null],
    ['aa', 'aaa', { start: 2, end: 2, text: 'a' }],
    ['x😀y', 'x😃y', { start: 1, end: 3, text: '😃' }],
  ])('%j to %j', (before, after, expected) => {
    expect(textReplacement(before, after)).toEqual(expected);
  });
});
