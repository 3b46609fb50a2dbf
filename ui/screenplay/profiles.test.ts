import { describe, expect, it } from 'vitest';
import { elementTypes, scriptFormats } from './contentSchema';
import { flowFor, formatDefinition } from './formats';
import { defaultGeometry, isDualType, isSceneStart, pageProfiles, resolveProfile, textWidth } from './profiles';

describe('page profiles', () => {
  it.each([
    ['screenplay-us-letter', 8.5, 55],
    ['screenplay-a4', 8.27, 59],
  ] as const)('%s has a text width of 60 columns', (id, widthInches, linesPerPage) => {
    const profile = pageProfiles[id];
    expect(profile.widthInches).toBe(widthInches);
    expect(profile.linesPerPage).toBe(linesPerPage);
    expect(profile.widthInches * 10 - profile.marginLeft - profile.marginRight).toBeCloseTo(textWidth(), 9);
  });

  it('keeps every screenplay element inside the text width', () => {
    for (const format of scriptFormats) {
      const profile = resolveProfile('screenplay-us-letter', format);
      for (const type of elementTypes) {
        const geometry = profile.elements[type];
        expect(geometry.indent + geometry.width, `${format} ${type}`).toBeLessThanOrEqual(textWidth());
      }
    }
  });

  it('carries the screenplay geometry on both profiles', () => {
    const letter = pageProfiles['screenplay-us-letter'].elements;
    expect(letter.character).toEqual({ ...defaultGeometry, indent: 22, width: 38, uppercase: true });
    expect(letter.dialogue).toMatchObject({ indent: 10, width: 35, spaceBefore: 0 });
    expect(letter.section.printable).toBe(false);
    expect(letter.action).toEqual(defaultGeometry);
    expect(pageProfiles['screenplay-a4'].elements).toBe(letter);
  });
});

describe('resolveProfile', () => {
  it('answers the page profile itself for a screenplay', () => {
    expect(resolveProfile('screenplay-a4')).toBe(pageProfiles['screenplay-a4']);
    expect(resolveProfile('screenplay-a4', 'screenplay')).toBe(pageProfiles['screenplay-a4']);
  });

  it('builds each pair once and keeps it', () => {
    const first = resolveProfile('screenplay-a4', 'stageplay');
    expect(resolveProfile('screenplay-a4', 'stageplay')).toBe(first);
    expect(resolveProfile('screenplay-us-letter', 'stageplay')).not.toBe(first);
    expect(Object.isFrozen(first.elements.dialogue)).toBe(true);
  });

  it('merges overrides field by field', () => {
    const stage = resolveProfile('screenplay-us-letter', 'stageplay');
    expect(stage.format).toBe('stageplay');
    expect(stage.linesPerPage).toBe(55);
    expect(stage.elements.dialogue).toMatchObject({ indent: 0, width: 60, spaceBefore: 0 });
    expect(stage.elements.character).toMatchObject({ indent: 0, width: 60, align: 'center', uppercase: true });
    expect(stage.columns).toBeUndefined();
    expect(pageProfiles['screenplay-us-letter'].elements.dialogue.width).toBe(35);
  });

  it('gives the AV script its columns', () => {
    const av = resolveProfile('screenplay-us-letter', 'av');
    expect(av.columns).toEqual({ rightColumn: 31, left: ['shot', 'action'], right: ['character', 'parenthetical', 'dialogue', 'sound', 'music'] });
    expect(av.elements.music).toMatchObject({ indent: 31, width: 29, uppercase: true, italic: true });
    expect(av.elements.scene_heading).toEqual(pageProfiles['screenplay-us-letter'].elements.scene_heading);
  });
});

describe('script formats', () => {
  it.each([
    ['screenplay', 'scene_heading', 9],
    ['stageplay', 'scene_heading', 8],
    ['audio', 'scene_heading', 8],
    ['comic', 'page', 8],
    ['av', 'scene_heading', 9],
    ['interactive', 'scene_heading', 10],
  ] as const)('%s starts with %s and offers %i types', (id, start, count) => {
    const definition = formatDefinition(id);
    expect(definition.start).toBe(start);
    expect(definition.elements).toHaveLength(count);
    expect(definition.elements).toContain(start);
  });

  it('defaults to the screenplay', () => {
    expect(formatDefinition()).toBe(formatDefinition('screenplay'));
  });

  it.each([
    ['audio', 'tab', 'dialogue', 'parenthetical'],
    ['comic', 'enterOnEmpty', 'page', 'panel'],
    ['av', 'backward', 'music', 'sound'],
    ['interactive', 'enter', 'choice', 'choice'],
    ['stageplay', 'forward', 'action', undefined],
    ['screenplay', 'enter', 'action', undefined],
    [undefined, 'tab', 'character', undefined],
  ] as const)('%s %s after %s gives %s', (format, map, type, next) => {
    expect(flowFor(format, map, type)).toBe(next);
  });

  it('names the dual types and the scene starts', () => {
    expect(elementTypes.filter(isDualType)).toEqual(['character', 'parenthetical', 'dialogue', 'lyrics']);
    expect(elementTypes.filter(isSceneStart)).toEqual(['scene_heading', 'page']);
  });
});
