import { describe, expect, it } from 'vitest';
import type { ProjectStructure } from '../../shell/records';
import { chooseDocument, panelState, panelWidth, resizeOutcome } from './layout';

const summary = { sceneCount: 0, wordCount: 0, pageEstimate: 0, characterCount: 0 };
const entry = (id: string, updatedAt: number) => ({ id, kind: 'screenplay', title: id, revision: 1, updatedAt, summary }) as never;
const structure = {
  id: 'p',
  title: 'P',
  kind: 'feature',
  documents: [entry('a', 5), entry('b', 9), entry('c', 9)],
  seasons: [],
  trash: [],
  drafts: [{ documentId: 'draft', anchorId: 'a', name: 'Alt', title: '', createdAt: 0, revision: 1, updatedAt: 1, summary }],
} as unknown as ProjectStructure;

describe('workspace layout', () => {
  it.each<[boolean, boolean, boolean, [boolean, boolean, boolean]]>([
    [true, false, false, [true, true, false]],
    [true, false, true, [true, false, true]],
    [true, true, false, [false, false, false]],
    [false, false, true, [false, false, false]],
  ])('visible %s, focus mode %s, compact %s', (visible, focus, compact, [shown, expanded, sheet]) => {
    expect(panelState(visible, focus, compact)).toEqual({ shown, expanded, sheet });
  });

  it.each<['navigator' | 'inspector', number, number]>([
    ['navigator', 520, 480],
    ['navigator', 100, 200],
    ['navigator', 300.4, 300],
    ['inspector', 210, 220],
    ['inspector', 500, 480],
  ])('a stored %s width of %f reads as %f', (side, stored, width) => {
    expect(panelWidth(side, stored)).toBe(width);
  });

  it('hides a panel dragged to 1 pixel and stores the rounded width otherwise', () => {
    expect(resizeOutcome('navigator', 1)).toEqual({ visible: false });
    expect(resizeOutcome('navigator', 0)).toEqual({ visible: false });
    expect(resizeOutcome('inspector', 333.6)).toEqual({ visible: true, width: 334 });
    expect(resizeOutcome('inspector', 999)).toEqual({ visible: true, width: 480 });
  });

  it.each<[string | undefined, string | null]>([
    ['a', 'a'],
    ['draft', 'draft'],
    ['unknown', 'b'],
    [undefined, 'b'],
  ])('the route %s opens %s', (route, chosen) => {
    expect(chooseDocument(structure, route)).toBe(chosen);
  });

  it('opens nothing in a project without documents', () => {
    expect(chooseDocument({ ...structure, documents: [], drafts: [] }, 'a')).toBeNull();
  });
});
