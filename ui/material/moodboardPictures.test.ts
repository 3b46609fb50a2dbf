import { describe, expect, it } from 'vitest';
import { ImageError } from '../editor/images/intake';
import { addToStrip, takeInImages } from './moodboardPictures';

const id = (n: number) => n.toString(16).padStart(64, '0');
const blob = (name: string) => new Blob([name], { type: 'image/png' });

/** Stores blob "n" as image n; "big" and "bad" fail as the intake would. */
async function store(input: Blob) {
  const name = await input.text();
  if (name === 'big') throw new ImageError('too_large');
  if (name === 'bad') throw new Error('decode failed');
  return { id: id(Number(name)), width: 10, height: 10 };
}
const intake = (blobs: readonly Blob[]) => takeInImages(store, blobs);

describe('taking pictures in', () => {
  it.each<[string, string[], number[], string | null]>([
    ['all stored', ['1', '2'], [1, 2], null],
    ['the second too large: the first kept, the third not tried', ['1', 'big', '3'], [1], 'too_large'],
    ['an unreadable file', ['bad', '2'], [], 'unreadable'],
  ])('%s', async (_name, names, stored, failure) => {
    const result = await intake(names.map(blob));
    expect(result.stored.map((image) => image.id)).toEqual(stored.map(id));
    expect(result.failure).toBe(failure);
  });

  it.each<[string, number[], string[], number, number[] | null]>([
    ['five dropped on ten of twelve: the first two', [1, 2, 3, 4, 5, 6, 7, 8, 9, 10], ['11', '12', '13', '14', '15'], 12, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]],
    ['a full strip takes nothing', [1, 2], ['3'], 2, null],
    ['ids already there are not repeated', [1], ['1', '2', '2'], 12, [1, 2]],
  ])('strip: %s', async (_name, ids, names, max, expected) => {
    const result = await addToStrip(ids.map(id), names.map(blob), max, intake);
    expect(result.ids).toEqual(expected === null ? null : expected.map(id));
  });
});
