// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { lines, press, testEditor, typeText, type Line } from '../testing/harness';
import { completionOf, listOpensAbove, maxCompletionItems } from './completion';

const cues = (name: string, count: number): Line[] =>
  Array.from({ length: count }, (_, i) => [
    ['character', name, { id: `${name}-${i}` }],
    ['dialogue', '…', { id: `${name}-d${i}` }],
  ]).flat() as Line[];

const heading = (text: string, i: number): Line => ['scene_heading', text, { id: `h${i}` }];

const items = (editor: ReturnType<typeof testEditor>) => {
  const state = completionOf(editor.state);
  return state?.active ? state.items : [];
};

describe('completion of cues', () => {
  const script: Line[] = [...cues('MARIA', 12), ...cues('MARTIN', 30), ...cues('MARIANNE', 1)];

  it.each<[string, string, string[]]>([
    ['MA', '', ['MARTIN', 'MARIA', 'MARIANNE']],
    ['MA', 'R', ['MARTIN', 'MARIA', 'MARIANNE']],
    ['MARIA', '', ['MARIANNE']],
    ['  ma', 'r', ['MARTIN', 'MARIA', 'MARIANNE']],
    ['MARIA (', '', []],
    ['ZOE', '', []],
  ])('a cue holding %j, typing %j', (text, typed, expected) => {
    const editor = testEditor([...script, ['character', `${text}|`]], { language: 'de' });
    typeText(editor, typed);
    expect(items(editor)).toEqual(expected);
    editor.destroy();
  });

  it('shows no list with the cursor in the middle or a selection', () => {
    const middle = testEditor([...script, ['character', 'M|A']]);
    const selected = testEditor([...script, ['character', '[MA]']]);
    expect([items(middle), items(selected)]).toEqual([[], []]);
  });

  it('takes a cue with Enter and opens a dialogue; Tab takes it and stays', () => {
    const enter = testEditor([...script, ['character', 'MART|']]);
    press(enter, 'Enter');
    expect(lines(enter).slice(-2)).toEqual([['character', 'MARTIN'], ['dialogue', '|']]);
    const tab = testEditor([...script, ['character', 'MART|']]);
    press(tab, 'Tab');
    expect(lines(tab).slice(-1)).toEqual([['character', 'MARTIN|']]);
  });

  it('moves the highlight around the ends; closed, the arrows move the cursor', () => {
    const editor = testEditor([...script, ['character', 'MA|']]);
    press(editor, 'ArrowUp');
    expect(completionOf(editor.state)?.index).toBe(2);
    press(editor, 'ArrowDown');
    expect(completionOf(editor.state)?.index).toBe(0);
    press(editor, 'Escape');
    expect(press(editor, 'ArrowDown')).toBe(false);
    editor.destroy();
  });

  it('keeps a dismissed list closed until the text changes', () => {
    const editor = testEditor([...script, ['character', 'MA|']]);
    press(editor, 'Escape');
    expect(items(editor)).toEqual([]);
    const end = editor.state.selection.from;
    editor.commands.setTextSelection(end - 1);
    editor.commands.setTextSelection(end);
    expect(items(editor)).toEqual([]);
    typeText(editor, 'R');
    expect(items(editor)).toEqual(['MARTIN', 'MARIA', 'MARIANNE']);
    editor.destroy();
  });
});

describe('completion of scene headings', () => {
  const script: Line[] = [
    heading('INT. KÜCHE – NACHT', 0),
    heading('EXT. HOF – TAG', 1),
    heading('INT. KÜCHE – TAG', 2),
    heading('INT. KELLER – ABEND', 3),
    heading('INT. KÜCHE – SPÄTER', 4),
  ];

  it.each<[string, string[]]>([
    ['INT. K', ['KÜCHE', 'KELLER']],
    ['int. kü', ['KÜCHE']],
    ['KÜCHE', []],
    ['INT. ', []],
    ['EST K', []],
    ['INT. KÜCHE – ', ['TAG', 'NACHT', 'ABEND', 'SPÄTER', 'MORGEN', 'KONTINUIERLICH']],
    ['INT. KÜCHE – MO', ['MORGEN', 'MORGENDÄMMERUNG']],
  ])('a heading holding %j', (text, expected) => {
    const editor = testEditor([...script, ['scene_heading', `${text}|`]], { language: 'de' });
    expect(items(editor)).toEqual(expected);
    expect(items(editor).length).toBeLessThanOrEqual(maxCompletionItems);
    editor.destroy();
  });

  it('offers the English times after the script’s own', () => {
    const editor = testEditor([heading('INT. ROOM - DUSK', 0), ['scene_heading', 'EXT. ROOM - |']], { language: 'en' });
    expect(items(editor)).toEqual(['DUSK', 'DAY', 'NIGHT', 'MORNING', 'EVENING', 'CONTINUOUS']);
    editor.destroy();
  });

  it('offers a time of day and its continuity word one by one, and the location without them', () => {
    const script: Line[] = [heading('INT. BIG TOP - NIGHT - CONTINUOUS', 0), heading('INT. BIG TOP - NIGHT - CONTINUOUS', 1)];
    const time = testEditor([...script, ['scene_heading', 'EXT. BIG TOP - N|']], { language: 'en' });
    expect(items(time)).toEqual(['NIGHT']);
    const location = testEditor([...script, ['scene_heading', 'EXT. BIG|']], { language: 'en' });
    expect(items(location)).toEqual(['BIG TOP']);
    for (const editor of [time, location]) editor.destroy();
  });

  it('Tab on a location adds the separator and opens the times; Enter on a time opens an action', () => {
    const editor = testEditor([...script, ['scene_heading', 'INT. KE|']], { language: 'de' });
    press(editor, 'Tab');
    expect(lines(editor).slice(-1)).toEqual([['scene_heading', 'INT. KELLER – |']]);
    expect(items(editor)[0]).toBe('TAG');
    press(editor, 'ArrowDown');
    press(editor, 'Enter');
    expect(lines(editor).slice(-2)).toEqual([['scene_heading', 'INT. KELLER – NACHT'], ['action', '|']]);
    editor.destroy();
  });

  it('marks the editor for assistive technology while the list is open', () => {
    const editor = testEditor([...script, ['scene_heading', 'INT. K|']], { language: 'de' });
    const dom = editor.view.dom;
    expect([dom.getAttribute('aria-autocomplete'), dom.getAttribute('aria-controls'), dom.getAttribute('aria-activedescendant')]).toEqual(['list', 'editor-suggestions', 'editor-suggestions-0']);
    press(editor, 'Escape');
    expect([dom.getAttribute('aria-autocomplete'), dom.getAttribute('aria-controls')]).toEqual(['list', null]);
    editor.destroy();
  });
});

describe('where the list opens', () => {
  it.each([
    // [what, list height, room below its line, room above it, opens above]
    ['a line in the middle of the canvas', 60, 400, 400, false],
    ['the last line the canvas shows', 60, 2, 800, true],
    ['a line just high enough for the list below', 60, 60, 800, false],
    ['the first line of a canvas too low for the list either way', 60, 40, 10, false],
    ['a line low in a canvas too low for the list either way', 60, 10, 40, true],
  ])('%s', (_what, height, below, above, opens) => {
    expect(listOpensAbove(height, below, above)).toBe(opens);
  });
});
