/**
 * The shortcut table and its three uses: parsing a binding, matching a key press against it and
 * turning it into a label. A binding is modifier names and one key joined by "-" ("Mod-Shift-z");
 * "Mod" is Command on Apple systems and Ctrl elsewhere. Pure functions, no state.
 */

export const shortcutBindings = {
  'app.save': ['Mod-s'],
  'app.toggleNavigator': ['Mod-Shift-n'],
  'app.toggleInspector': ['Mod-Shift-i'],
  'app.toggleFocusMode': ['Mod-Shift-f'],
  'app.toggleCards': ['Mod-Shift-k'],
  'app.addComment': ['Mod-Shift-m'],
  'app.tagElement': ['Mod-Shift-e'],
  'app.toggleTheme': ['Mod-Shift-l'],
  'app.zoomIn': ['Mod-+', 'Mod-='],
  'app.zoomOut': ['Mod--'],
  'app.zoomReset': ['Mod-0'],
  'app.nextRegion': ['F6'],
  'app.previousRegion': ['Shift-F6'],
  'app.exitFocusMode': ['Escape'],
  'app.goToScene': ['Mod-g'],
  'app.find': ['Mod-f'],
  'app.replace': ['Mod-h'],
  'app.findNext': ['F3'],
  'app.findPrevious': ['Shift-F3'],
  'app.commandPalette': ['Mod-k'],
  'app.projectSearch': ['Mod-Shift-h'],
  'app.readThrough': ['Mod-Shift-r'],
  'editor.enter': ['Enter'],
  'editor.tab': ['Tab'],
  'editor.shiftTab': ['Shift-Tab'],
  'editor.lineBreak': ['Shift-Enter'],
  'editor.undo': ['Mod-z'],
  'editor.redo': ['Mod-Shift-z', 'Mod-y'],
  'editor.bold': ['Mod-b'],
  'editor.italic': ['Mod-i'],
  'editor.underline': ['Mod-u'],
  'editor.escape': ['Escape'],
  'editor.suggestionNext': ['ArrowDown'],
  'editor.suggestionPrevious': ['ArrowUp'],
  'editor.element.scene_heading': ['Mod-1'],
  'editor.element.action': ['Mod-2'],
  'editor.element.character': ['Mod-3'],
  'editor.element.parenthetical': ['Mod-4'],
  'editor.element.dialogue': ['Mod-5'],
  'editor.element.transition': ['Mod-6'],
  'editor.element.shot': ['Mod-7'],
  'editor.element.centered': ['Mod-8'],
  'editor.element.lyrics': ['Mod-9'],
  'editor.pageBreak': ['Mod-Enter'],
  'editor.dualDialogue': ['Mod-d'],
  'editor.elementMenu': ['Mod-e'],
} as const satisfies Record<string, readonly [string, ...string[]]>;

export type ShortcutCommandId = keyof typeof shortcutBindings;

/** The window-wide commands in the order in which the handler consults them. */
export const appCommandOrder = [
  'app.save',
  'app.toggleNavigator',
  'app.toggleInspector',
  'app.addComment',
  'app.tagElement',
  'app.toggleCards',
  'app.toggleFocusMode',
  'app.exitFocusMode',
  'app.toggleTheme',
  'app.zoomIn',
  'app.zoomOut',
  'app.zoomReset',
  'app.goToScene',
  'app.find',
  'app.replace',
  'app.findNext',
  'app.findPrevious',
  'app.commandPalette',
  'app.projectSearch',
  'app.readThrough',
  'app.nextRegion',
  'app.previousRegion',
] as const satisfies readonly ShortcutCommandId[];

export type AppCommandId = (typeof appCommandOrder)[number];

export type ParsedBinding = { key: string; mod: boolean; shift: boolean; alt: boolean };

/** The part of a keyboard event that matching reads. */
export type KeyPress = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'altKey'>;

export type ModifierNames = { mod: string; shift: string; alt: string };

export function isApplePlatform(platform: string = typeof navigator === 'undefined' ? '' : navigator.platform): boolean {
  return /Mac|iPhone|iPad/.test(platform);
}

/** Splits at every "-" except a final one, so "Mod--" is Mod with the key "-". */
export function parseBinding(binding: string): ParsedBinding {
  const pieces: string[] = [];
  let current = '';
  for (let i = 0; i < binding.length; i += 1) {
    const char = binding[i] as string;
    if (char === '-' && i !== binding.length - 1) {
      pieces.push(current);
      current = '';
    } else {
      current += char;
    }
  }
  const key = current;
  return { key, mod: pieces.includes('Mod'), shift: pieces.includes('Shift'), alt: pieces.includes('Alt') };
}

const isSingleCharacter = (key: string) => [...key].length === 1;
const foldKey = (key: string) => (isSingleCharacter(key) ? key.toLowerCase() : key);

export function matchesBinding(press: KeyPress, binding: string, apple: boolean = isApplePlatform()): boolean {
  const parsed = parseBinding(binding);
  const primary = apple ? press.metaKey : press.ctrlKey;
  const secondary = apple ? press.ctrlKey : press.metaKey;
  if (primary !== parsed.mod || secondary || press.altKey !== parsed.alt) return false;
  const key = foldKey(parsed.key);
  // A digit or punctuation key may need Shift on the user's layout ("+" on many); only letters
  // and named keys compare Shift.
  const comparesShift = !isSingleCharacter(key) || /^[a-z]$/.test(key);
  if (comparesShift && press.shiftKey !== parsed.shift) return false;
  return foldKey(press.key) === key;
}

/** True when the press matches one of the command's bindings. */
export function matchesCommand(press: KeyPress, id: ShortcutCommandId, apple: boolean = isApplePlatform()): boolean {
  return shortcutBindings[id].some((binding) => matchesBinding(press, binding, apple));
}

const appleSymbols: ModifierNames = { mod: '⌘', shift: '⇧', alt: '⌥' };

export function formatBinding(binding: string, names: ModifierNames, apple: boolean = isApplePlatform()): string {
  const parsed = parseBinding(binding);
  const used = apple ? appleSymbols : names;
  const parts: string[] = [];
  if (parsed.mod) parts.push(used.mod);
  if (parsed.alt) parts.push(used.alt);
  if (parsed.shift) parts.push(used.shift);
  parts.push(isSingleCharacter(parsed.key) ? parsed.key.toUpperCase() : parsed.key);
  return parts.join(apple ? '' : '+');
}

/** The label of a command's first binding. */
export function formatCommand(id: ShortcutCommandId, names: ModifierNames, apple: boolean = isApplePlatform()): string {
  return formatBinding(shortcutBindings[id][0], names, apple);
}
