import { describe, expect, it } from 'vitest';
import { resolveTheme, zoomStep, type SettingKey } from '../shell/settings';
import { normalizeSettings, settingKeys } from './settings';

const wide = 1440;
const read = (key: SettingKey, value: unknown, width = wide) => normalizeSettings({ [key]: value }, width)[key];

describe('normalizeSettings', () => {
  it('gives every schema key its default for an empty map, in schema order', () => {
    const settings = normalizeSettings({}, wide);
    expect(Object.keys(settings)).toEqual(settingKeys);
    expect(settings).toMatchObject({
      'appearance.theme': 'system',
      'ui.language': 'system',
      'layout.navigator.width': 272,
      'layout.inspector.width': 300,
      'editor.zoom': 1,
      'autosave.snapshotIntervalMinutes': 10,
      'comments.author': '',
      'readThrough.rate': 1,
      'readThrough.parentheticals': false,
      'sprints.minutes': 25,
      'goals.log': {},
      'sprints.history': [],
      'proof.record': {},
      'proof.stamps': {},
      'readThrough.voices': {},
    });
  });

  it.each<[SettingKey, unknown, unknown]>([
    ['layout.navigator.width', 199, 272],
    ['layout.navigator.width', 200, 200],
    ['layout.navigator.width', 520, 520],
    ['layout.navigator.width', 521, 272],
    ['layout.navigator.width', '300', 272],
    ['editor.zoom', 1.8, 1.8],
    ['editor.zoom', 1.85, 1],
    ['editor.zoom', 0.7, 0.7],
    ['autosave.snapshotIntervalMinutes', 12.5, 10],
    ['autosave.snapshotIntervalMinutes', 0, 0],
    ['autosave.snapshotIntervalMinutes', 241, 10],
    ['comments.author', 'a'.repeat(60), 'a'.repeat(60)],
    ['comments.author', 'a'.repeat(61), ''],
    ['comments.author', '😀'.repeat(31), ''],
    ['appearance.theme', 'dark', 'dark'],
    ['appearance.theme', 'sepia', 'system'],
    ['ui.language', 'fr', 'system'],
    ['editor.dialogueEnter', 'character', 'character'],
    ['sprints.minutes', 4, 25],
    ['sprints.minutes', 90, 90],
    ['readThrough.rate', 2, 2],
    ['readThrough.rate', 2.01, 1],
    ['editor.spellcheck', 'false', true],
    ['editor.typewriter', true, true],
    ['editor.zoom', Number.NaN, 1],
    ['readThrough.rate', null, 1],
    ['autosave.snapshotIntervalMinutes', '10', 10],
    ['comments.author', 42, ''],
    ['appearance.theme', 'constructor', 'system'],
    ['editor.spellcheck', 0, true],
    ['goals.log', 'broken', {}],
    ['sprints.history', { not: 'a list' }, []],
  ])('%s stored as %j reads as %j', (key, stored, expected) => {
    expect(read(key, stored)).toEqual(expected);
  });

  it('drops keys the schema does not name', () => {
    expect(normalizeSettings({ 'old.key': 1, 'editor.zoom': 1.1 }, wide)).not.toHaveProperty('old.key');
  });

  it('treats a stored value that is not a map as empty', () => {
    expect(normalizeSettings(null, wide)['editor.zoom']).toBe(1);
    expect(normalizeSettings([1, 2], wide)['layout.navigator.width']).toBe(272);
  });

  it.each<[string, Record<string, unknown>, number, boolean]>([
    ['no stored key, 1399 wide', {}, 1399, false],
    ['no stored key, 1400 wide', {}, 1400, true],
    ['a stored text, 1000 wide', { 'layout.inspector.visible': 'yes' }, 1000, true],
    ['a stored false, 2000 wide', { 'layout.inspector.visible': false }, 2000, false],
  ])('shows the inspector with %s: %s', (_name, stored, width, visible) => {
    expect(normalizeSettings(stored, width)['layout.inspector.visible']).toBe(visible);
  });
});

describe('readThrough.voices', () => {
  const voices = (value: unknown) => read('readThrough.voices', value);

  it('keeps valid entries and drops fields the schema does not name', () => {
    expect(voices({ p1: { narrator: 'anna', characters: { MAX: 'bernd' }, at: 5, extra: true } })).toEqual({
      p1: { narrator: 'anna', characters: { MAX: 'bernd' }, at: 5 },
    });
  });

  it.each<[string, unknown]>([
    ['a narrator of 501 units', { narrator: 'n'.repeat(501) }],
    ['an empty narrator', { narrator: '' }],
    ['a character voice of 501 units', { characters: { MAX: 'v'.repeat(501) } }],
    ['a character map that is a list', { characters: ['x'] }],
    ['an at that is text', { at: 'now' }],
    ['an entry that is no object', 'anna'],
  ])('keeps the key with an empty entry for %s', (_name, entry) => {
    expect(voices({ p1: entry, p2: { narrator: 'ok' } })).toEqual({ p1: {}, p2: { narrator: 'ok' } });
  });

  it.each<[string, unknown]>([
    ['a key of 201 units', { ['k'.repeat(201)]: {} }],
    ['an empty key', { '': {} }],
    ['a list', [{ narrator: 'x' }]],
  ])('becomes an empty map for %s', (_name, value) => {
    expect(voices(value)).toEqual({});
  });
});

describe('resolveTheme and zoomStep', () => {
  it.each([
    ['system', true, 'dark'],
    ['system', false, 'light'],
    ['light', true, 'light'],
    ['dark', false, 'dark'],
  ] as const)('%s with the system preferring dark %s gives %s', (setting, prefersDark, theme) => {
    expect(resolveTheme(setting, prefersDark)).toBe(theme);
  });

  it.each([
    [1.6, 1, 1.6],
    [0.7, -1, 0.7],
    [0.7, 1, 0.8],
    [1.05, 1, 1.1],
    [1.05, -1, 1],
    [1, 1, 1.1],
    [1, -1, 0.9],
    [1.0005, 1, 1.1],
    [1.8, -1, 1.6],
  ])('from %s in direction %s gives %s', (current, direction, next) => {
    expect(zoomStep(current, direction)).toBe(next);
  });
});
