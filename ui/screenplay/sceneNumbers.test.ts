import { describe, expect, it } from 'vitest';
import { importedSceneNumber, numberScenes } from './sceneNumbers';

const _ = undefined;

describe('numberScenes', () => {
  it.each<[string, (string | undefined)[], string[]]>([
    ['no locked number', [_, _, _], ['1', '2', '3']],
    ['nothing', [], []],
    ['unlocked scenes around locked ones', [_, '5', _, _, '6'], ['A5', '5', '5A', '5B', '6']],
    ['a locked number that ends in letters', [_, '12A', _], ['A12A', '12A', '12B']],
    ['letters that run past Z', ['7Z', _, _], ['7Z', '7AA', '7AB']],
    ['letters before the first locked number count on', [_, _, _, '1'], ['A1', 'B1', 'C1', '1']],
    ['a locked number without a digit before its letters', ['A', _], ['A', 'AA']],
    ['the counter restarts at each locked scene', ['3', _, '4', _], ['3', '3A', '4', '4A']],
    // A generated number never repeats a locked one that stands later.
    ['a later locked 5A', ['5', _, '5A'], ['5', '5B', '5A']],
    ['a later locked A2', [_, '2', 'A2'], ['B2', '2', 'A2']],
    ['a later locked 1A and 1B', ['1', _, _, '1A', '1B'], ['1', '1C', '1D', '1A', '1B']],
    ['a later locked number after lettered ones', ['12A', _, '12B'], ['12A', '12C', '12B']],
  ])('%s', (_, locked, numbers) => {
    expect(numberScenes(locked)).toEqual(numbers);
  });

  it('keeps generated numbers within the length a number may be locked to, and unique', () => {
    const long = '1234567890123456';
    const locked = [_, _, long, ...Array.from({ length: 30 }, () => _), 'X'.repeat(15) + '9', _];
    const numbers = numberScenes(locked);
    for (const number of numbers) expect(number.length).toBeLessThanOrEqual(16);
    expect(new Set(numbers).size).toBe(numbers.length);
    expect(numbers.slice(0, 4)).toEqual(['A123456789012345', 'B123456789012345', long, '123456789012345A']);
  });

  it('never repeats a number when every locked number collides with a candidate', () => {
    const locked = ['1', _, '1A', _, '1B', _, '1C', _];
    const numbers = numberScenes(locked);
    expect(new Set(numbers).size).toBe(numbers.length);
    expect(numbers).toEqual(['1', '1D', '1A', '1E', '1B', '1F', '1C', '1G']);
  });
});

describe('importedSceneNumber', () => {
  it.each<[string, string | undefined]>([
    [' 12A ', '12A'],
    ['1  2', '1 2'],
    ['', undefined],
    ['   ', undefined],
    ['x'.repeat(16), 'x'.repeat(16)],
    ['x'.repeat(17), undefined],
  ])('%j locks as %j', (source, number) => {
    expect(importedSceneNumber(source)).toBe(number);
  });
});
