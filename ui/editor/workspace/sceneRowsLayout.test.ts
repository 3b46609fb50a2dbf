import { describe, expect, it } from 'vitest';
import { Rect } from 'react-aria-components';
import { SceneRowsLayout, sceneRowGap, sceneRowHeight } from './sceneRowsLayout';

/** A layout over `count` rows, every third with a synopsis, as the list's virtualizer hands them over. */
function layoutOf(count: number, persisted: string[] = []) {
  const nodes = Array.from({ length: count }, (_, i) => ({ type: 'item', key: `s${i}`, value: { id: `s${i}`, meta: i % 3 === 0 ? { synopsis: 'Anna wartet' } : undefined } }));
  const layout = new SceneRowsLayout();
  layout.virtualizer = { collection: nodes, visibleRect: new Rect(0, 0, 240, 600), persistedKeys: new Set(persisted) } as never;
  layout.update();
  return layout;
}

const tops = (count: number) => {
  const at: number[] = [];
  let y = 0;
  for (let i = 0; i < count; i++) {
    at.push(y);
    y += (i % 3 === 0 ? sceneRowHeight.synopsis : sceneRowHeight.plain) + sceneRowGap;
  }
  return { at, height: y - sceneRowGap };
};

describe('the scene list layout', () => {
  it('places each row below the ones before it and sizes the list by them', () => {
    const layout = layoutOf(976);
    const { at, height } = tops(976);
    expect(layout.getContentSize().height).toBe(height);
    for (const i of [0, 1, 2, 3, 500, 975]) {
      const rect = layout.getLayoutInfo(`s${i}`)!.rect;
      expect([rect.y, rect.height, rect.width], `row ${i}`).toEqual([at[i], i % 3 === 0 ? sceneRowHeight.synopsis : sceneRowHeight.plain, 240]);
    }
    expect(layout.getLayoutInfo('gone')).toBeNull();
  });

  it('hands over only the rows a rectangle touches, and a persisted row besides', () => {
    const { at } = tops(976);
    // [rectangle's top, its height, the first and last row shown]
    const cases: [number, number, number, number][] = [
      [0, 600, 0, Math.max(...at.flatMap((y, i) => (y < 600 ? [i] : [])))],
      [at[500]!, 1, 500, 500],
      [at[500]! - 2, 3, 499, 500],
      // The gap between two rows touches neither.
      [at[500]! - 1, 1, 0, -1],
      [at[975]! + 10, 600, 975, 975],
    ];
    const layout = layoutOf(976);
    for (const [y, height, first, last] of cases) {
      const keys = layout.getVisibleLayoutInfos(new Rect(0, y, 240, height)).map((info) => info.key);
      expect(keys, `from ${y}`).toEqual(Array.from({ length: last - first + 1 }, (_, i) => `s${first + i}`));
    }
    expect(layout.getVisibleLayoutInfos(new Rect(0, tops(976).height + 5, 240, 100))).toEqual([]);
    const focused = layoutOf(976, ['s900']);
    expect(focused.getVisibleLayoutInfos(new Rect(0, 0, 240, 120)).map((info) => info.key)).toEqual(['s0', 's1', 's2', 's900']);
  });
});
