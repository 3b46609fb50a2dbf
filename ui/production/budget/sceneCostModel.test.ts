import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { createContent, createElement } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { indexContent } from '../../screenplay/sceneIndex';
import type { Board, BoardScript } from '../schedule/board';
import { catalogLookup, findOrCreateElement, readCatalog } from '../breakdown/catalog';
import { sceneKey } from '../schedule/schedule';
import type { BudgetData, BudgetLine } from './budgetData';
import { lineLabel, sameContext, sceneFactsOf } from './sceneCostModel';

function script(documentId: string, documentPart: string, elements: [string, string, object?][]): BoardScript {
  const content = createContent('Test', 'de', 'screenplay-a4');
  content.elements = elements.map(([type, text, extra]) => ({ ...createElement(type as 'action', text), ...extra }) as ScriptElement);
  return { documentId, documentPart, mark: '', index: indexContent(content) };
}

const boardWith = (days: [number, string[]][]): Board =>
  ({ items: [], unscheduled: 0, cast: [], days: days.map(([day, keys]) => ({ day, breakId: `b${day}`, date: null, strips: keys.map((id) => ({ kind: 'scene', id })) })) }) as never;

describe('the scenes as the estimate sees them', () => {
  const doc = new Y.Doc();
  const hat = findOrCreateElement(doc, 'props', 'Hut')!;
  const lookup = catalogLookup(readCatalog(doc));
  const draft = script('d2', 'd1', [
    ['scene_heading', 'INT. KÜCHE – NACHT', { scene: { breakdown: { props: ['Hut', 'hut', 'Schirm'], cast: ['Bote'] } } }],
    ['character', 'ANNA'],
    ['dialogue', 'Hallo.'],
    ['scene_heading', 'EXT.   küche  – TAG'],
    ['scene_heading', 'INT.'],
  ]);
  const second = script('e1', 'e1', [['scene_heading', 'EXT. HAFEN – NACHT']]);

  it('reads day, place, night, cast and catalogue elements of every scene', () => {
    const [first, other, empty] = draft.index.scenes;
    const harbour = second.index.scenes[0]!;
    const board = boardWith([
      [1, [sceneKey('d1', other!.id)]],
      [2, [sceneKey('d1', first!.id), sceneKey('e1', harbour.id)]],
    ]);
    const { scenes, dayCount } = sceneFactsOf([draft, second], board, lookup, 'de');
    expect(dayCount).toBe(2);
    expect(scenes.map((scene) => [scene.key, scene.documentId, scene.day, scene.place, scene.night, scene.roles, scene.elements])).toEqual([
      [sceneKey('d1', first!.id), 'd2', 2, 'KÜCHE', true, ['ANNA', 'BOTE'], [hat]],
      [sceneKey('d1', other!.id), 'd2', 1, 'KÜCHE', false, [], []],
      [sceneKey('d1', empty!.id), 'd2', null, null, false, [], []],
      [sceneKey('e1', harbour.id), 'e1', 2, 'HAFEN', true, [], []],
    ]);
  });

  it('gives no scene a day without a board', () => {
    const { scenes, dayCount } = sceneFactsOf([draft], null, lookup, 'de');
    expect(dayCount).toBe(0);
    expect(scenes.map((scene) => scene.day)).toEqual([null, null, null]);
  });
});

describe('context equality', () => {
  const context = (days: number, roles: [string, number][], elements: [string, number][] = []) => ({ shootingDays: days, roleDays: new Map(roles), elementDays: new Map(elements) });
  it.each([
    [context(3, [['ANNA', 2]]), context(3, [['ANNA', 2]]), true],
    [context(3, [['ANNA', 2]]), context(4, [['ANNA', 2]]), false],
    [context(3, [['ANNA', 2]]), context(3, [['ANNA', 1]]), false],
    [context(3, [['ANNA', 2]]), context(3, [['ANNA', 2], ['BEN', 1]]), false],
    [context(3, [], [['e1', 1]]), context(3, [], [['e2', 1]]), false],
  ])('%#', (a, b, same) => {
    expect(sameContext(a, b)).toBe(same);
    expect(sameContext(b, a)).toBe(same);
  });
});

describe('line labels', () => {
  const budget = { currency: 'EUR', contingency: 0, accounts: [{ id: 'a1', number: '100', name: ' Kamera ', position: 'a' }, { id: 'a2', number: '200', name: '  ', position: 'b' }], lines: [] } as BudgetData;
  const line = (account: string, description: string, role?: string) =>
    ({ id: 'l', account, position: 'a', description, count: 1, quantity: 1, unit: 'flat', rate: 0, notes: '', source: role === undefined ? null : { kind: 'roleDays', role }, element: null }) as unknown as BudgetLine;
  it.each([
    [line('a1', '  Objektiv  '), 'Objektiv'],
    [line('a1', '   '), 'Kamera'],
    [line('a2', ''), 'Ohne'],
    [line('gone', ''), 'Ohne'],
    [line('a1', 'Gage', 'ANNA'), 'Gage · ANNA'],
    [line('a1', 'Gage Anna', 'ANNA'), 'Gage Anna'],
    [line('a2', '', 'BEN'), 'Ohne · BEN'],
  ])('%#: %s', (entry, label) => {
    expect(lineLabel(entry, budget, 'Ohne')).toBe(label);
  });
});
