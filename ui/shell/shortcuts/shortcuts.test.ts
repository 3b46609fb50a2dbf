import { describe, expect, it } from 'vitest';
import {
  appCommandOrder,
  formatBinding,
  formatCommand,
  isApplePlatform,
  matchesBinding,
  matchesCommand,
  parseBinding,
  shortcutBindings,
  type KeyPress,
} from './shortcuts';

const press = (key: string, mods: Partial<Omit<KeyPress, 'key'>> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...mods,
});

const german = { mod: 'Strg', shift: 'Umschalt', alt: 'Alt' };
const english = { mod: 'Ctrl', shift: 'Shift', alt: 'Alt' };

describe('parseBinding', () => {
  it.each([
    ['Mod-Shift-z', { key: 'z', mod: true, shift: true, alt: false }],
    ['Mod--', { key: '-', mod: true, shift: false, alt: false }],
    ['Mod-+', { key: '+', mod: true, shift: false, alt: false }],
    ['Shift-F6', { key: 'F6', mod: false, shift: true, alt: false }],
    ['Alt-Mod-x', { key: 'x', mod: true, shift: false, alt: true }],
    ['Escape', { key: 'Escape', mod: false, shift: false, alt: false }],
    ['-', { key: '-', mod: false, shift: false, alt: false }],
  ])('%s', (binding, parsed) => {
    expect(parseBinding(binding)).toEqual(parsed);
  });
});

describe('matchesBinding', () => {
  const ctrl = { ctrlKey: true };
  const meta = { metaKey: true };
  it.each<[string, KeyPress, string, boolean, boolean]>([
    ['Ctrl+S saves', press('s', ctrl), 'Mod-s', false, true],
    ['Ctrl+Shift+S is another shortcut', press('S', { ...ctrl, shiftKey: true }), 'Mod-s', false, false],
    ['Ctrl+Alt+S does not save', press('s', { ...ctrl, altKey: true }), 'Mod-s', false, false],
    ['Ctrl+Meta+S does not save elsewhere', press('s', { ...ctrl, ...meta }), 'Mod-s', false, false],
    ['Apple: Command+S saves', press('s', meta), 'Mod-s', true, true],
    ['Apple: Ctrl+S does not save', press('s', ctrl), 'Mod-s', true, false],
    ['Apple: Command+Ctrl+S does not save', press('s', { ...ctrl, ...meta }), 'Mod-s', true, false],
    ['S without modifier', press('s'), 'Mod-s', false, false],
    ['Ctrl+Z undoes', press('z', ctrl), 'Mod-z', false, true],
    ['Ctrl+Shift+Z does not undo', press('Z', { ...ctrl, shiftKey: true }), 'Mod-z', false, false],
    ['Ctrl+Shift+Z redoes (upper-case key)', press('Z', { ...ctrl, shiftKey: true }), 'Mod-Shift-z', false, true],
    ['Ctrl+Z does not redo', press('z', ctrl), 'Mod-Shift-z', false, false],
    ['Ctrl+Y redoes', press('y', ctrl), 'Mod-y', false, true],
    ['Ctrl+Shift++ zooms in', press('+', { ...ctrl, shiftKey: true }), 'Mod-+', false, true],
    ['Ctrl++ zooms in', press('+', ctrl), 'Mod-+', false, true],
    ['Ctrl+= zooms in', press('=', ctrl), 'Mod-=', false, true],
    ['Ctrl+- zooms out', press('-', ctrl), 'Mod--', false, true],
    ['Ctrl+0 resets', press('0', ctrl), 'Mod-0', false, true],
    ['F6 moves on', press('F6'), 'F6', false, true],
    ['Shift+F6 is not F6', press('F6', { shiftKey: true }), 'F6', false, false],
    ['Shift+F6 moves back', press('F6', { shiftKey: true }), 'Shift-F6', false, true],
    ['Escape', press('Escape'), 'Escape', false, true],
    ['Shift+Escape is not Escape', press('Escape', { shiftKey: true }), 'Escape', false, false],
    ['Shift+Tab', press('Tab', { shiftKey: true }), 'Shift-Tab', false, true],
    ['Tab is not Shift+Tab', press('Tab'), 'Shift-Tab', false, false],
    ['named keys are case-sensitive', press('escape'), 'Escape', false, false],
  ])('%s', (_name, key, binding, apple, expected) => {
    expect(matchesBinding(key, binding, apple)).toBe(expected);
  });

  it('Ctrl+Shift+Z belongs to redo only, Ctrl+Z to undo only', () => {
    const shifted = press('Z', { ctrlKey: true, shiftKey: true });
    const plain = press('z', { ctrlKey: true });
    expect([matchesCommand(shifted, 'editor.undo', false), matchesCommand(shifted, 'editor.redo', false)]).toEqual([false, true]);
    expect([matchesCommand(plain, 'editor.undo', false), matchesCommand(plain, 'editor.redo', false)]).toEqual([true, false]);
  });
});

describe('formatBinding', () => {
  it.each<[string, typeof german, boolean, string]>([
    ['Mod-Shift-l', german, false, 'Strg+Umschalt+L'],
    ['Mod--', german, false, 'Strg+-'],
    ['Shift-F6', german, false, 'Umschalt+F6'],
    ['Alt-Shift-Mod-x', german, false, 'Strg+Alt+Umschalt+X'],
    ['Mod-Shift-z', german, true, '⌘⇧Z'],
    ['Alt-Shift-Mod-x', english, true, '⌘⌥⇧X'],
    ['Mod--', english, false, 'Ctrl+-'],
  ])('%s in %o (Apple %s) reads %s', (binding, names, apple, label) => {
    expect(formatBinding(binding, names, apple)).toBe(label);
  });

  it.each([
    ['app.zoomOut', 'Ctrl+-'],
    ['app.nextRegion', 'F6'],
    ['editor.suggestionNext', 'ArrowDown'],
    ['app.zoomIn', 'Ctrl++'],
    ['editor.redo', 'Ctrl+Shift+Z'],
  ] as const)('the label of %s is its first binding: %s', (id, label) => {
    expect(formatCommand(id, english, false)).toBe(label);
  });
});

describe('table', () => {
  it('lists every app command in the handler order exactly once', () => {
    const appIds = Object.keys(shortcutBindings).filter((id) => id.startsWith('app.'));
    expect([...appCommandOrder].sort()).toEqual(appIds.sort());
    expect(new Set(appCommandOrder).size).toBe(appCommandOrder.length);
  });

  it.each([
    ['MacIntel', true],
    ['iPhone', true],
    ['iPad', true],
    ['Linux x86_64', false],
    ['Win32', false],
    ['', false],
  ])('platform %s is Apple: %s', (platform, apple) => {
    expect(isApplePlatform(platform)).toBe(apple);
  });
});
