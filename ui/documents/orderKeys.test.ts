import { describe, expect, it } from 'vitest';
import { compareOrdered, keyBetween, keysAfter, positionAt, type Ordered } from './orderKeys';

const validKey = /^[0-9a-z]*[1-9a-z]$/;

describe('order keys', () => {
  it.each<[string | null, string | null, string]>([
    [null, null, 'i'],
    ['i', null, 'r'],
    [null, 'i', '9'],
    ['a', 'b', 'ai'],
    ['a', 'a5', 'a3'],
    ['a1', 'a2', 'a1i'],
    ['z', null, 'zi'],
    ['r', 'w', 'u'],
    [null, '01', '00i'],
    [null, '5', '3'],
  ])('between %s and %s is %s', (lower, upper, expected) => {
    expect(keyBetween(lower, upper)).toBe(expected);
  });

  it.each([
    ['b', 'a'],
    ['a', 'a'],
  ])('refuses %s before %s', (lower, upper) => {
    expect(() => keyBetween(lower, upper)).toThrow(`no key between ${lower} and ${upper}`);
  });

  it('answers only valid keys strictly between random bounds', () => {
    let seed = 7;
    const random = () => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed / 2147483648;
    };
    const keys = keysAfter(null, 40);
    for (let round = 0; round < 2000; round += 1) {
      const a = Math.floor(random() * keys.length);
      const b = Math.floor(random() * keys.length);
      const lower = a === b ? null : keys[Math.min(a, b)]!;
      const upper = a === b ? keys[a]! : keys[Math.max(a, b)]!;
      const key = keyBetween(lower, upper);
      expect(key).toMatch(validKey);
      if (lower !== null) expect(key > lower).toBe(true);
      expect(key < upper).toBe(true);
      if (!keys.includes(key)) {
        keys.push(key);
        keys.sort();
      }
    }
  });

  it('grows one character per insertion at most when inserting after the same key', () => {
    let upper = 'b';
    for (let i = 0; i < 50; i += 1) {
      const key = keyBetween('a', upper);
      expect(key.length).toBeLessThanOrEqual(upper.length + 1);
      expect(key).toMatch(validKey);
      upper = key;
    }
  });

  it('runs of appended keys', () => {
    expect(keysAfter(null, 11)).toEqual(['i', 'r', 'w', 'y', 'z', 'zi', 'zr', 'zw', 'zy', 'zz', 'zzi']);
    expect(keysAfter(null, 1001).at(-1)).toHaveLength(201);
    expect(keysAfter('i', 2)).toEqual(['r', 'w']);
  });

  it('sorts by position, then by id', () => {
    const items: Ordered[] = [
      { id: 'b', position: 'i' },
      { id: 'a', position: 'i' },
      { id: 'c', position: 'a' },
    ];
    expect([...items].sort(compareOrdered).map((item) => item.id)).toEqual(['c', 'a', 'b']);
    expect(compareOrdered({ id: 'x', position: 'i' }, { id: 'x', position: 'i' })).toBe(0);
  });

  it('places between distinct neighbours and renumbers shared positions', () => {
    const writes: string[] = [];
    const write = (item: Ordered, position: string) => writes.push(`${item.id}=${position}`);
    const distinct = [
      { id: 'a', position: 'i' },
      { id: 'b', position: 'r' },
    ];
    expect(positionAt(distinct, 1, write)).toBe('n');
    expect(positionAt(distinct, 0, write)).toBe('9');
    expect(positionAt(distinct, 2, write)).toBe('w');
    expect(writes).toEqual([]);

    const shared = [
      { id: 'a', position: 'i' },
      { id: 'b', position: 'i' },
      { id: 'c', position: 'r' },
    ];
    expect(positionAt(shared, 1, write)).toBe('n');
    expect(writes).toEqual(['a=i', 'b=r', 'c=w']);
  });
});
