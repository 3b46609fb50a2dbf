import { describe, expect, it } from 'vitest';
import { conventionsFor } from '../screenplay/conventions';
import { elementMenuModel, parseMenuAction, toggledCueText } from './elementMenu';

describe('the cue-extension toggle', () => {
  const de = conventionsFor('de');
  const en = conventionsFor('en');
  it.each([
    ['ANNA ^', 'voice_over', de, 'ANNA (V.O.) ^'],
    ['ANNA (V.O.) ^', 'voice_over', de, 'ANNA ^'],
    ['', 'off', de, '(OFF)'],
    ['ANNA', 'continued', de, 'ANNA (FORTS.)'],
    ['ANNA ( forts. )', 'continued', de, 'ANNA'],
    ['ANNA (OFF) (FORTS.)', 'off', de, 'ANNA (FORTS.)'],
    ['BOB (O.S.)', 'voice_over', en, "BOB (O.S.) (V.O.)"],
    ["BOB (CONT'D)", 'continued', en, 'BOB'],
  ] as const)('%j with %s gives %j', (text, extension, conventions, expected) => {
    expect(toggledCueText(text, extension, conventions)).toBe(expected);
  });
});

describe('the element menu', () => {
  const base = { currentType: 'dialogue' as const, cueExtensions: null, dual: null, canEdit: true };
  const titles = (model: ReturnType<typeof elementMenuModel>) => model.map((section) => [section.title, section.items.map((item) => item.id)]);

  it('lists a stage play’s first six types under its name and the rest under "more"', () => {
    expect(titles(elementMenuModel({ ...base, format: 'stageplay' }))).toEqual([
      ['format', ['type:scene_heading', 'type:action', 'type:character', 'type:parenthetical', 'type:dialogue', 'type:transition']],
      ['more', ['type:lyrics', 'type:centered']],
      ['unprinted', ['type:section', 'type:note']],
      ['insert', ['insert:page_break']],
    ]);
  });

  it('adds the cue extensions and dual dialogue in a cue, checks what is on and disables all without edit rights', () => {
    const model = elementMenuModel({ format: undefined, currentType: 'character', cueExtensions: ['voice_over'], dual: true, canEdit: false });
    const cue = model.find((section) => section.title === 'cue')!;
    expect(cue.items.map((item) => [item.id, item.checked])).toEqual([['cue:off', false], ['cue:voice_over', true], ['cue:continued', false]]);
    expect(model.find((section) => section.title === 'speech')!.items[0]).toMatchObject({ id: 'speech:dual', checked: true });
    expect(model.flatMap((section) => section.items).every((item) => item.disabled)).toBe(true);
    expect(model[0]!.items.find((item) => item.checked)?.id).toBe('type:character');
    expect(model[0]!.items.map((item) => item.shortcut)).toEqual(['editor.element.scene_heading', 'editor.element.action', 'editor.element.character', 'editor.element.parenthetical', 'editor.element.dialogue', 'editor.element.transition']);
  });

  it.each([
    ['type:shot', { kind: 'type', type: 'shot' }],
    ['cue:off', { kind: 'cue', extension: 'off' }],
    ['cue:whisper', undefined],
    ['speech:dual', { kind: 'dual' }],
    ['insert:page_break', { kind: 'pageBreak' }],
    ['lines:lock', undefined],
  ])('parses %s', (id, action) => {
    expect(parseMenuAction(id)).toEqual(action);
  });
});
