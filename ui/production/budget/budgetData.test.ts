import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import {
  addBudgetAccount,
  addBudgetLine,
  addBudgetLinesFromElements,
  addFringe,
  clearFringeLinks,
  budgetAccountsMapName,
  budgetFringeLinksMapName,
  budgetFringesMapName,
  budgetLimits,
  budgetLinesMapName,
  budgetMapName,
  observeBudget,
  observeFringes,
  readBudget,
  readFringes,
  removeBudgetAccount,
  removeBudgetLine,
  removeFringe,
  setBudgetSettings,
  setFringeLink,
  updateBudgetAccount,
  updateBudgetLine,
  updateFringe,
} from './budgetData';

const record = (doc: Y.Doc, mapName: string, id: string, fields: Record<string, unknown>) => {
  const map = new Y.Map<unknown>();
  doc.getMap(mapName).set(id, map);
  for (const [field, value] of Object.entries(fields)) map.set(field, value);
};

/** A second replica that receives every update of the first, as a collaborator would. */
function replicas(): [Y.Doc, Y.Doc] {
  const doc = new Y.Doc();
  const peer = new Y.Doc();
  doc.on('update', (update: Uint8Array) => Y.applyUpdate(peer, update));
  return [doc, peer];
}

describe('reading the budget settings', () => {
  it.each([
    [{}, 'EUR', 10],
    [{ currency: 'CHF', contingency: 7.5 }, 'CHF', 7.5],
    [{ currency: 'JPY', contingency: '15' }, 'EUR', 10],
    [{ currency: 7, contingency: 150 }, 'EUR', 100],
    [{ currency: 'usd', contingency: -3 }, 'EUR', 0],
    [{ currency: 'GBP', contingency: Number.POSITIVE_INFINITY }, 'GBP', 10],
    [{ contingency: Number.NaN }, 'EUR', 10],
  ])('%j reads as %s with %s %', (stored, currency, contingency) => {
    const doc = new Y.Doc();
    for (const [key, value] of Object.entries(stored)) doc.getMap(budgetMapName).set(key, value);
    expect(readBudget(doc)).toMatchObject({ currency, contingency });
  });
});

describe('reading accounts and lines leniently', () => {
  const base = { account: 'a1', position: 'i' };
  it.each([
    ['defaults', {}, { description: '', count: 1, quantity: 1, unit: 'flat', rate: 0, notes: '', source: null, element: null, actual: null }],
    ['clamped numbers', { count: 2_000_000, quantity: -1, rate: 1e14 }, { count: 1_000_000, quantity: 0, rate: 1e13 }],
    ['fractions kept, rate rounded', { count: 1.25, quantity: 0.3333, rate: 99.5 }, { count: 1.25, quantity: 0.3333, rate: 100 }],
    ['wrong types', { count: '3', quantity: null, rate: '500', unit: 'month', description: 12, notes: false }, { count: 1, quantity: 1, rate: 0, unit: 'flat', description: '', notes: '' }],
    ['not finite', { count: Number.NaN, rate: Number.POSITIVE_INFINITY }, { count: 1, rate: 0 }],
    ['actual of 0 is recorded', { actual: 0 }, { actual: 0 }],
    ['actual not finite', { actual: Number.NaN }, { actual: 0 }],
    ['actual clamped and rounded', { actual: 12.5 }, { actual: 13 }],
    ['actual as text', { actual: '12' }, { actual: null }],
    ['long texts cut', { description: 'd'.repeat(600), notes: 'n'.repeat(2100) }, { description: 'd'.repeat(500), notes: 'n'.repeat(2000) }],
    ['bad positions', { position: 'a0' }, { position: 'i' }],
    ['capital position', { position: 'A1' }, { position: 'i' }],
    ['position of another type', { position: 5 }, { position: 'i' }],
    ['position cut to 200 then tested', { position: `${'b'.repeat(199)}0z` }, { position: 'i' }],
    ['valid position', { position: 'zi' }, { position: 'zi' }],
    ['empty element', { element: '' }, { element: null }],
    ['shooting days', { source: { kind: 'shootingDays' } }, { source: { kind: 'shootingDays' } }],
    ['role days', { source: { kind: 'roleDays', role: 'ANNA' } }, { source: { kind: 'roleDays', role: 'ANNA' } }],
    ['empty role', { source: { kind: 'roleDays', role: '' } }, { source: null }],
    ['element days without element', { source: { kind: 'elementDays' } }, { source: null }],
    ['unknown source', { source: { kind: 'weather' } }, { source: null }],
    ['source as text', { source: 'shootingDays' }, { source: null }],
    ['long role cut', { source: { kind: 'roleDays', role: 'R'.repeat(130) } }, { source: { kind: 'roleDays', role: 'R'.repeat(120) } }],
  ])('line with %s', (_name, stored, read) => {
    const doc = new Y.Doc();
    record(doc, budgetAccountsMapName, 'a1', { number: '1000', name: 'Produktion', position: 'i' });
    record(doc, budgetLinesMapName, 'l1', { ...base, ...stored });
    const [line] = readBudget(doc).lines;
    expect(line).toMatchObject(read);
  });

  it('skips lines of missing accounts and entries that are not maps, keeps them stored', () => {
    const doc = new Y.Doc();
    record(doc, budgetAccountsMapName, 'a1', { number: 1000, name: 'n'.repeat(250), position: 'r' });
    doc.getMap(budgetAccountsMapName).set('broken', { number: '2000' });
    record(doc, budgetLinesMapName, 'l1', { account: 'a1' });
    record(doc, budgetLinesMapName, 'orphan', { account: 'gone' });
    record(doc, budgetLinesMapName, 'l2', { account: 5 });
    doc.getMap(budgetLinesMapName).set('plain', { account: 'a1' });
    const data = readBudget(doc);
    expect(data.accounts).toEqual([{ id: 'a1', number: '', name: 'n'.repeat(200), position: 'r' }]);
    expect(data.lines.map((line) => line.id)).toEqual(['l1']);
    expect(doc.getMap(budgetLinesMapName).has('orphan')).toBe(true);
  });
});

describe('reading fringes and their links', () => {
  it.each([
    [{}, { name: '', kind: 'percent', percent: 0, amount: 0, cap: null, position: 'i' }],
    [{ kind: 'flat', amount: 1250.4, cap: 50_000 }, { kind: 'flat', amount: 1250, cap: 50_000 }],
    [{ kind: 'bonus', percent: 12.34567 }, { kind: 'percent', percent: 12.346 }],
    [{ percent: 1.0005 }, { percent: 1.001 }],
    [{ percent: 150, amount: -5, cap: -5 }, { percent: 100, amount: 0, cap: null }],
    [{ percent: '10', amount: '5', cap: '5' }, { percent: 0, amount: 0, cap: null }],
    [{ amount: 1e15, cap: 1e15 }, { amount: 1e13, cap: 1e13 }],
    [{ cap: 0 }, { cap: 0 }],
  ])('%j reads as %j', (stored, read) => {
    const doc = new Y.Doc();
    record(doc, budgetFringesMapName, 'f1', stored);
    expect(readFringes(doc).fringes[0]).toMatchObject(read);
  });

  it('sorts by position then id and keeps only links that are true, well formed and to a known fringe', () => {
    const doc = new Y.Doc();
    record(doc, budgetFringesMapName, 'fb', { position: 'i' });
    record(doc, budgetFringesMapName, 'fa', { position: 'i' });
    record(doc, budgetFringesMapName, 'fc', { position: 'a' });
    doc.getMap(budgetFringesMapName).set('fd', 'not a map');
    const links = doc.getMap(budgetFringeLinksMapName);
    links.set('line:l1|fa', true);
    links.set('account:a1|fb', true);
    links.set('account:a1|fc', true);
    links.set('line:l2|fa', 'true');
    links.set('line:l3|fd', true);
    links.set('scene:l4|fa', true);
    links.set('line:|fa', true);
    links.set('line:l5|', true);
    links.set('line:l6|missing', true);
    const set = readFringes(doc);
    expect(set.fringes.map((fringe) => fringe.id)).toEqual(['fc', 'fa', 'fb']);
    expect(set.lines).toEqual(new Map([['l1', new Set(['fa'])]]));
    expect(set.accounts).toEqual(new Map([['a1', new Set(['fb', 'fc'])]]));
  });
});

describe('writing the budget', () => {
  it('settings, accounts and lines reach a second replica and read back', () => {
    const [doc, peer] = replicas();
    let changes = 0;
    const stop = observeBudget(peer, () => (changes += 1));
    setBudgetSettings(doc, { currency: 'USD', contingency: 120 });
    addBudgetAccount(doc, 'a1', '1000'.repeat(6), 'Rechte');
    addBudgetAccount(doc, 'a2', '2000', 'Produktion');
    updateBudgetAccount(doc, 'a2', { name: 'Stab' });
    updateBudgetAccount(doc, 'missing', { name: 'x' });
    expect(addBudgetLine(doc, 'l1', 'a2', 'Kamera')).toBe(true);
    expect(addBudgetLine(doc, 'l2', 'a2', 'Licht')).toBe(true);
    expect(addBudgetLine(doc, 'l3', 'a1', 'Option')).toBe(true);
    updateBudgetLine(doc, 'l1', { count: 2, rate: 45_000, unit: 'day', source: { kind: 'roleDays', role: 'ANNA' }, actual: 1000 });
    updateBudgetLine(doc, 'l1', { actual: null, notes: undefined });
    const before = changes;
    updateBudgetLine(doc, 'missing', { rate: 5 });
    expect(changes).toBe(before);
    stop();
    const data = readBudget(peer);
    expect(data).toMatchObject({ currency: 'USD', contingency: 100 });
    expect(data.accounts).toEqual([
      { id: 'a1', number: '10001000100010001000', name: 'Rechte', position: 'i' },
      { id: 'a2', number: '2000', name: 'Stab', position: 'r' },
    ]);
    expect(data.lines.map((line) => [line.id, line.position])).toEqual([
      ['l1', 'i'],
      ['l2', 'r'],
      ['l3', 'i'],
    ]);
    expect(data.lines[0]).toMatchObject({ count: 2, rate: 45_000, unit: 'day', source: { kind: 'roleDays', role: 'ANNA' }, actual: null });
    expect(changes).toBeGreaterThan(0);
  });

  it('places new records after the greatest valid position, ignoring bad ones', () => {
    const doc = new Y.Doc();
    record(doc, budgetAccountsMapName, 'x', { position: 'w' });
    record(doc, budgetAccountsMapName, 'y', { position: 'zz0' });
    record(doc, budgetAccountsMapName, 'z', { position: 'Z' });
    addBudgetAccount(doc, 'new', '1', 'n');
    expect((doc.getMap(budgetAccountsMapName).get('new') as Y.Map<unknown>).get('position')).toBe('y');
  });

  it('removing an account takes its lines and every link of both along', () => {
    const [doc, peer] = replicas();
    addBudgetAccount(doc, 'a1', '1000', 'A');
    addBudgetAccount(doc, 'a2', '2000', 'B');
    addBudgetLine(doc, 'l1', 'a1', '');
    addBudgetLine(doc, 'l2', 'a2', '');
    addFringe(doc, 'f1', 'Sozialabgaben');
    setFringeLink(doc, { kind: 'line', id: 'l1' }, 'f1', true);
    setFringeLink(doc, { kind: 'line', id: 'l2' }, 'f1', true);
    setFringeLink(doc, { kind: 'account', id: 'a1' }, 'f1', true);
    removeBudgetAccount(doc, 'a1');
    expect([...peer.getMap(budgetLinesMapName).keys()]).toEqual(['l2']);
    expect([...peer.getMap(budgetFringeLinksMapName).keys()]).toEqual(['line:l2|f1']);
    removeBudgetLine(doc, 'l2');
    expect(peer.getMap(budgetFringeLinksMapName).size).toBe(0);
  });

  it('fringes: normalised on writing, removed with their links, links toggled', () => {
    const [doc, peer] = replicas();
    let changes = 0;
    observeFringes(peer, () => (changes += 1));
    expect(addFringe(doc, 'f1', 'N'.repeat(300))).toBe(true);
    expect(addFringe(doc, 'f1', 'again')).toBe(false);
    addFringe(doc, 'f2', 'Zuschlag');
    updateFringe(doc, 'f1', { kind: 'flat', amount: -3, cap: 500.6, percent: 12.34567 });
    updateFringe(doc, 'f2', { kind: 'other', percent: 21.5, cap: 100 });
    updateFringe(doc, 'f2', { cap: -1 });
    setFringeLink(doc, { kind: 'line', id: 'l1' }, 'f1', true);
    setFringeLink(doc, { kind: 'line', id: 'l1' }, 'f2', true);
    setFringeLink(doc, { kind: 'line', id: 'l1' }, 'f2', false);
    setFringeLink(doc, { kind: 'account', id: '' }, 'f2', true);
    setFringeLink(doc, { kind: 'account', id: 'a1' }, 'f2', true);
    const set = readFringes(peer);
    expect(set.fringes).toEqual([
      { id: 'f1', name: 'N'.repeat(200), kind: 'flat', percent: 12.346, amount: 0, cap: 501, position: 'i' },
      { id: 'f2', name: 'Zuschlag', kind: 'percent', percent: 21.5, amount: 0, cap: null, position: 'r' },
    ]);
    expect([...peer.getMap(budgetFringeLinksMapName).keys()].sort()).toEqual(['account:a1|f2', 'line:l1|f1']);
    removeFringe(doc, 'f2');
    expect([...peer.getMap(budgetFringeLinksMapName).keys()]).toEqual(['line:l1|f1']);
    expect(changes).toBeGreaterThan(0);
  });

  it('refuses the 101st fringe, the 3001st line and the 20,001st link', () => {
    const doc = new Y.Doc();
    for (let i = 0; i < budgetLimits.fringes; i += 1) expect(addFringe(doc, `f${i}`, '')).toBe(true);
    expect(addFringe(doc, 'one more', '')).toBe(false);
    addBudgetAccount(doc, 'a1', '1000', 'A');
    doc.transact(() => {
      for (let i = 0; i < budgetLimits.lines - 1; i += 1) record(doc, budgetLinesMapName, `l${i}`, { account: 'a1' });
    });
    expect(addBudgetLine(doc, 'last', 'a1', '')).toBe(true);
    expect(addBudgetLine(doc, 'over', 'a1', '')).toBe(false);
    expect(addBudgetLinesFromElements(doc, 'a1', [{ id: 'e1', name: 'Auto' }])).toBe(0);
    const links = doc.getMap(budgetFringeLinksMapName);
    doc.transact(() => {
      for (let i = 0; i < budgetLimits.links - 1; i += 1) links.set(`line:l${i}|f0`, true);
    });
    setFringeLink(doc, { kind: 'account', id: 'a1' }, 'f0', true);
    setFringeLink(doc, { kind: 'account', id: 'a1' }, 'f1', true);
    expect(links.size).toBe(budgetLimits.links);
    expect(links.has('account:a1|f1')).toBe(false);
  });

  it('turns elements into day lines once per account, up to the line limit', () => {
    const [doc, peer] = replicas();
    addBudgetAccount(doc, 'a1', '6000', 'Ausstattung');
    addBudgetAccount(doc, 'a2', '8000', 'Fahrzeuge');
    addBudgetLine(doc, 'l1', 'a1', 'Schon da');
    updateBudgetLine(doc, 'l1', { element: 'e1' });
    expect(addBudgetLinesFromElements(doc, 'a2', [{ id: 'e1', name: 'Oldtimer' }])).toBe(1);
    const elements = [
      { id: 'e1', name: 'Oldtimer' },
      { id: 'e2', name: 'Koffer'.repeat(100) },
      { id: 'e3', name: 'Schirm' },
      { id: 'e2', name: 'Koffer' },
    ];
    expect(addBudgetLinesFromElements(doc, 'a1', elements)).toBe(2);
    expect(addBudgetLinesFromElements(doc, 'a1', elements)).toBe(0);
    const lines = readBudget(peer).lines.filter((line) => line.account === 'a1');
    expect(lines.map((line) => [line.position, line.element, line.description.length])).toEqual([
      ['i', 'e1', 8],
      ['r', 'e2', 500],
      ['w', 'e3', 6],
    ]);
    expect(lines[1]).toMatchObject({ count: 1, quantity: 1, unit: 'day', rate: 0, source: { kind: 'elementDays', element: 'e2' } });

    const full = new Y.Doc();
    addBudgetAccount(full, 'a1', '1000', 'A');
    full.transact(() => {
      for (let i = 0; i < budgetLimits.lines - 2; i += 1) record(full, budgetLinesMapName, `l${i}`, { account: 'a1' });
    });
    expect(addBudgetLinesFromElements(full, 'a1', elements)).toBe(2);
    expect(full.getMap(budgetLinesMapName).size).toBe(budgetLimits.lines);
  });
});

describe('what a budget write answers', () => {
  /** An account with a line, a fringe linked to the line and to nothing else. */
  const seeded = () => {
    const doc = new Y.Doc();
    addBudgetAccount(doc, 'a1', '100', 'Cast');
    addBudgetLine(doc, 'l1', 'a1', 'Anna');
    addFringe(doc, 'f1', 'Tax');
    setFringeLink(doc, { kind: 'line', id: 'l1' }, 'f1', true);
    return doc;
  };
  const line = { kind: 'line', id: 'l1' } as const;
  const cases: [string, boolean, (doc: Y.Doc) => boolean][] = [
    ['settings without a field', false, (doc) => setBudgetSettings(doc, {})],
    ['a contingency', true, (doc) => setBudgetSettings(doc, { contingency: 10 })],
    ['a new account', true, (doc) => addBudgetAccount(doc, 'a2', '200', 'Crew')],
    ['a missing account renamed', false, (doc) => updateBudgetAccount(doc, 'nope', { name: 'X' })],
    ['an account renamed', true, (doc) => updateBudgetAccount(doc, 'a1', { name: 'Darsteller' })],
    ['a missing account removed', false, (doc) => removeBudgetAccount(doc, 'nope')],
    ['an account removed', true, (doc) => removeBudgetAccount(doc, 'a1')],
    ['a missing line changed', false, (doc) => updateBudgetLine(doc, 'nope', { rate: 5 })],
    ['a line given an empty patch', false, (doc) => updateBudgetLine(doc, 'l1', {})],
    ['a line given a rate', true, (doc) => updateBudgetLine(doc, 'l1', { rate: 5 })],
    ['a missing line removed', false, (doc) => removeBudgetLine(doc, 'nope')],
    ['a line removed', true, (doc) => removeBudgetLine(doc, 'l1')],
    ['a missing fringe changed', false, (doc) => updateFringe(doc, 'nope', { percent: 5 })],
    ['a fringe given a percent', true, (doc) => updateFringe(doc, 'f1', { percent: 5 })],
    ['a missing fringe removed', false, (doc) => removeFringe(doc, 'nope')],
    ['a fringe removed', true, (doc) => removeFringe(doc, 'f1')],
    ['a link to an empty target', false, (doc) => setFringeLink(doc, { kind: 'line', id: '' }, 'f1', true)],
    ['a link set again', false, (doc) => setFringeLink(doc, line, 'f1', true)],
    ['an absent link taken off', false, (doc) => setFringeLink(doc, { kind: 'account', id: 'a1' }, 'f1', false)],
    ['a new link', true, (doc) => setFringeLink(doc, { kind: 'account', id: 'a1' }, 'f1', true)],
    ['a link taken off', true, (doc) => setFringeLink(doc, line, 'f1', false)],
    ['the links of a target without any cleared', false, (doc) => clearFringeLinks(doc, { kind: 'account', id: 'a1' })],
    ['the links of a line cleared', true, (doc) => clearFringeLinks(doc, line)],
  ];

  it.each(cases)('%s: answers %s, and the document changed exactly then', (_name, expected, write) => {
    const doc = seeded();
    const before = Y.encodeStateAsUpdate(doc);
    expect(write(doc)).toBe(expected);
    const after = Y.encodeStateAsUpdate(doc);
    expect(after.length !== before.length || after.some((byte, at) => byte !== before[at])).toBe(expected);
  });

  it.each(cases)('%s: answers %s inside a caller\'s transaction that already wrote', (_name, expected, write) => {
    const doc = seeded();
    let answer: boolean | undefined;
    doc.transact(() => {
      doc.getMap<unknown>(budgetMapName).set('currency', 'USD');
      answer = write(doc);
    });
    expect(answer).toBe(expected);
  });
});
