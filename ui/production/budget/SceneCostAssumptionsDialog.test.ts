import { describe, expect, it } from 'vitest';
import type { BudgetLine } from './budgetData';
import { defaultSceneCostAssumptions, spreadTarget, type SceneFacts } from './sceneCost';
import { placeChoices } from './SceneCostAssumptionsDialog';

const scene = (location: string, place: string | null) => ({ location, place }) as SceneFacts;

describe('the location choices of the assumptions', () => {
  it('lists the scenes’ places by their first text, German order, then assigned places no scene has', () => {
    const scenes = [scene('Zoo', 'ZOO'), scene('Äpfelhof', 'ÄPFELHOF'), scene(' Küche ', 'KÜCHE'), scene('KÜCHE', 'KÜCHE'), scene('', null), scene('bahnhof', 'BAHNHOF')];
    const assumptions = { ...defaultSceneCostAssumptions, assignments: { places: new Map([['l1', 'KÜCHE'], ['l2', 'HAFEN'], ['l3', 'HAFEN']]), wages: new Map() } };
    expect(placeChoices({ scenes, assumptions })).toEqual([
      { key: 'ÄPFELHOF', text: 'Äpfelhof', missing: false },
      { key: 'BAHNHOF', text: 'bahnhof', missing: false },
      { key: 'KÜCHE', text: 'Küche', missing: false },
      { key: 'ZOO', text: 'Zoo', missing: false },
      { key: 'HAFEN', text: 'HAFEN', missing: true },
    ]);
  });
});

describe('how a line is spread, elements as stored', () => {
  const line = (extra: Partial<BudgetLine>) => ({ id: 'l1', account: 'a', source: null, element: null, ...extra }) as BudgetLine;
  it.each([
    [line({ source: { kind: 'shootingDays' } }), new Map(), { kind: 'days' }],
    [line({ source: { kind: 'roleDays', role: 'ANNA' } }), new Map(), { kind: 'role', role: 'ANNA' }],
    [line({ source: { kind: 'elementDays', element: 'e1' }, element: 'e2' }), new Map(), { kind: 'elementDays', element: 'e1' }],
    [line({ element: 'e2' }), new Map(), { kind: 'element', element: 'e2' }],
    [line({}), new Map(), { kind: 'none' }],
    [line({ source: { kind: 'shootingDays' } }), new Map([['l1', 'KÜCHE']]), { kind: 'place', place: 'KÜCHE' }],
  ])('%#', (entry, places, target) => {
    expect(spreadTarget(entry, places)).toEqual(target);
  });
});
