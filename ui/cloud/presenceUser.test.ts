import { describe, expect, it } from 'vitest';
import { truncateText } from '../shell/truncateText';
import { initialsOf, readPresenceUser, userColor } from './presenceUser';

describe('presence records', () => {
  // Expected colours worked out apart from the code: 31-multiplier hash, unsigned 32-bit, modulo 10.
  it.each([
    ['', '#d9480f'],
    ['a', '#5f3dc4'],
    ['ab', '#0c8599'],
    ['user-1', '#1971c2'],
    ['local-0123456789abcdef', '#66a80f'],
    ['0f0e0d0c-0b0a-4908-8706-050403020100', '#2f9e44'],
    ['😀', '#f08c00'],
  ])('gives the id %j the colour %s', (id, color) => {
    expect(userColor(id)).toBe(color);
  });

  it.each([
    ['Ana Lena Berg', 'AB'],
    ['ana', 'A'],
    ['  ëmil   ßtraße ', 'ËSS'],
    ['😀 Ziggy', '😀Z'],
    ['', ''],
  ])('gives %j the initials %j', (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
  });

  const long = 'x'.repeat(80);
  const pairAcross = `${'y'.repeat(59)}😀tail`;
  it.each<[string, unknown, unknown]>([
    ['a full record', { id: 'u1', name: 'Ana', color: '#1971C2', documentId: 'd1' }, { id: 'u1', name: 'Ana', color: '#1971C2', documentId: 'd1' }],
    ['unknown keys dropped', { id: 'u1', name: 'Ana', color: '#1971c2', documentId: null, html: '<b>' }, { id: 'u1', name: 'Ana', color: '#1971c2', documentId: null }],
    ['a colour name', { id: 'u1', name: 'Ana', color: 'red' }, { id: 'u1', name: 'Ana', color: '#868e96', documentId: null }],
    ['a short hex colour', { id: 'u1', name: 'Ana', color: '#abc' }, { id: 'u1', name: 'Ana', color: '#868e96', documentId: null }],
    ['a colour with more after it', { id: 'u1', name: 'Ana', color: '#1971c2;x' }, { id: 'u1', name: 'Ana', color: '#868e96', documentId: null }],
    ['a colour that is no text', { id: 'u1', name: 'Ana', color: 0x1971c2 }, { id: 'u1', name: 'Ana', color: '#868e96', documentId: null }],
    ['a document id that is no text', { id: 'u1', name: 'Ana', documentId: 7 }, { id: 'u1', name: 'Ana', color: '#868e96', documentId: null }],
    ['an 80-character name', { id: 'u1', name: long }, { id: 'u1', name: long.slice(0, 60), color: '#868e96', documentId: null }],
    ['a surrogate pair across the cut', { id: 'u1', name: pairAcross }, { id: 'u1', name: 'y'.repeat(59), color: '#868e96', documentId: null }],
    ['an empty id', { id: '', name: 'Ana' }, null],
    ['a missing name', { id: 'u1' }, null],
    ['a name that is no text', { id: 'u1', name: ['Ana'] }, null],
    ['null', null, null],
    ['a text', 'Ana', null],
    ['an array', ['u1', 'Ana'], null],
  ])('reads %s', (_name, value, expected) => {
    expect(readPresenceUser(value)).toEqual(expected);
  });
});

describe('truncateText', () => {
  it.each([
    ['short', 10, 'short'],
    ['exactly ten', 11, 'exactly ten'],
    ['abcdef', 3, 'abc'],
    ['ab😀cd', 3, 'ab'],
    ['ab😀cd', 4, 'ab😀'],
    ['😀😀', 1, ''],
  ])('cuts %j at %i to %j', (text, max, expected) => {
    expect(truncateText(text, max)).toBe(expected);
  });
});
