/**
 * The scene list's layout: rows of known heights, their places summed from the heights, so that
 * no row is measured and only the rows in view (and the focused one) are drawn. A row's height
 * depends only on whether it shows a synopsis; the style sheet gives the rows the same heights.
 */
import { Layout, LayoutInfo, Rect, Size, type Key } from 'react-aria-components';
import type { SceneEntry } from '../../screenplay/sceneIndex';

/** A row's height in pixels, without and with its synopsis line (`.sceneRow` in the style sheet). */
export const sceneRowHeight = { plain: 46, synopsis: 62 } as const;
/** The space between rows. */
export const sceneRowGap = 1;

export const sceneRowHeightOf = (scene: SceneEntry | null | undefined) => (scene?.meta?.synopsis ? sceneRowHeight.synopsis : sceneRowHeight.plain);

export class SceneRowsLayout extends Layout {
  private rows: LayoutInfo[] = [];
  private byKey = new Map<Key, LayoutInfo>();
  private size = new Size();

  override update() {
    const virtualizer = this.virtualizer;
    if (virtualizer === null) return;
    const width = virtualizer.visibleRect.width;
    const rows: LayoutInfo[] = [];
    const byKey = new Map<Key, LayoutInfo>();
    let y = 0;
    for (const node of virtualizer.collection) {
      if (node.type !== 'item') continue;
      const height = sceneRowHeightOf(node.value as SceneEntry | null);
      const info = new LayoutInfo('item', node.key, new Rect(0, y, width, height));
      info.allowOverflow = true;
      rows.push(info);
      byKey.set(node.key, info);
      y += height + sceneRowGap;
    }
    this.rows = rows;
    this.byKey = byKey;
    this.size = new Size(width, Math.max(0, y - sceneRowGap));
  }

  getVisibleLayoutInfos(rect: Rect): LayoutInfo[] {
    const rows = this.rows;
    // The first row that ends below the rectangle's top, by bisection over the rows' places.
    let low = 0;
    let high = rows.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (rows[middle]!.rect.maxY <= rect.y) low = middle + 1;
      else high = middle;
    }
    const shown: LayoutInfo[] = [];
    for (let at = low; at < rows.length && rows[at]!.rect.y < rect.maxY; at++) shown.push(rows[at]!);
    // A focused row out of view stays drawn, so that the focus stays in it.
    const persisted = this.virtualizer?.persistedKeys ?? new Set<Key>();
    for (const key of persisted) {
      const info = this.byKey.get(key);
      if (info !== undefined && !shown.includes(info)) shown.push(info);
    }
    return shown;
  }

  getLayoutInfo(key: Key): LayoutInfo | null {
    return this.byKey.get(key) ?? null;
  }

  getContentSize(): Size {
    return this.size;
  }
}
