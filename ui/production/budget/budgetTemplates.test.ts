import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { addBudgetAccount, budgetAccountsMapName, budgetLinesMapName, readBudget } from './budgetData';
import { budgetTotals, linesOfAccount, sortedAccounts } from './budgetMath';
import { applyBudgetTemplate, budgetTemplate, budgetTemplateKinds, type TemplateAccount } from './budgetTemplates';
import { sceneCostWagesMapName } from './sceneCost';

const lineCount = (accounts: TemplateAccount[]) => accounts.reduce((sum, account) => sum + account.lines.length, 0);
const find = (accounts: TemplateAccount[], description: string) => accounts.flatMap((account) => account.lines).find((line) => line.description === description);

describe('the templates', () => {
  it.each([
    ['feature', 10, 45, 0],
    ['short', 9, 23, 0],
    ['series', 10, 45, 0],
    ['commercial', 10, 42, 0],
    ['tvffs', 10, 78, 53],
  ] as const)('%s has %s accounts, %s lines, %s of them pay', (kind, accounts, lines, pay) => {
    const template = budgetTemplate(kind, 'de');
    expect(template).toHaveLength(accounts);
    expect(lineCount(template)).toBe(lines);
    expect(template.flatMap((account) => account.lines).filter((line) => line.pay === true)).toHaveLength(pay);
    expect(budgetTemplate(kind, 'en').map((account) => account.number)).toEqual(template.map((account) => account.number));
  });

  it('speaks German only for "de"', () => {
    expect(budgetTemplate('series', 'en')[0]?.lines[0]).toEqual({ description: 'Screenplay (per episode)', unit: 'episode' });
    expect(budgetTemplate('series', 'de')[2]?.lines[0]).toEqual({ description: 'Regie (je Folge)', unit: 'episode' });
    expect(budgetTemplate('feature', 'fr')[0]?.name).toBe('Rights and story');
    expect(budgetTemplate('commercial', 'de').map((account) => account.number)).toEqual(['1000', '2000', '3000', '4000', '5000', '6000', '7000', '8000', '9000', '9200']);
    expect(budgetTemplate('commercial', 'de')[3]?.lines.map((line) => [line.description, line.count])).toEqual([
      ['Hauptrolle', undefined],
      ['Komparserie', 5],
      ['Nutzungsrechte (Buyout)', undefined],
    ]);
    expect(budgetTemplate('feature', 'de')[7]?.lines[1]).toEqual({ description: 'Catering', unit: 'day', count: 25, source: { kind: 'shootingDays' } });
  });

  it('carries the minimum fees with their notes', () => {
    const german = budgetTemplate('tvffs', 'de');
    const english = budgetTemplate('tvffs', 'en');
    expect(find(german, 'Herstellungsleitung')).toMatchObject({ unit: 'day', rate: 55_540, source: { kind: 'shootingDays' }, pay: true });
    expect(find(german, 'Schnitt')).toMatchObject({ unit: 'week', rate: 178_100, pay: true });
    expect(find(german, 'Kleindarsteller:innen (bis 8,5 Std.)')).toMatchObject({ unit: 'day', count: 10, rate: 12_300 });
    expect(find(german, 'Standfotografie')).toMatchObject({ unit: 'day', count: 1, rate: 26_800 });
    expect(find(english, 'Line producer')?.notes).toBe(
      'TV FFS: minimum fee from 1 January 2026 €2,777 a week, a fifth per shooting day (Tz. 5.7). Source: TV FFS fee table of 12 October 2024, part II no. 5. Applies only where the agreement does. As of 13 October 2026.',
    );
    expect(find(german, 'Kleindarsteller:innen (bis 8,5 Std.)')?.notes).toBe(
      'Kleindarsteller:innen ab 1.1.2026: 123\u00a0€ je Tag. Bis 6,5 Std. 95 €. Quelle: Gagentabelle zum TV FFS vom 12.10.2024, Teil III. Gilt nur bei Tarifbindung. Stand: 13.10.2026.',
    );
    expect(find(english, 'Dancers')?.notes).toBe(
      'TV FFS: day fee from 1 January 2026 €294. Solo 50 % more. Source: TV FFS fee table of 12 October 2024, part II no. 5. Applies only where the agreement does. As of 13 October 2026.',
    );
    expect(find(german, 'Regie')?.notes).toBe('Regie steht nicht in der Gagentabelle des TV FFS und wird frei verhandelt.');
    expect(find(english, 'Lead')?.notes).toMatch(/^Entry fee for actors from 1 January 2025: €1,100 .* lay actors\. As of 13 October 2026\.$/u);
    expect(german[8]?.lines.map((line) => line.description)).toEqual([
      'Schnitt',
      '1. Schnittassistenz',
      '2. Schnittassistenz',
      'Sounddesign (angestellt)',
      'Tonmischung',
      'Musik',
      'Farbkorrektur',
      'VFX',
      'Untertitel',
    ]);
  });
});

describe('applying a template', () => {
  it('writes every kind into an empty budget in template order, with pay lines marked', () => {
    for (const kind of budgetTemplateKinds) {
      const doc = new Y.Doc();
      const peer = new Y.Doc();
      doc.on('update', (update: Uint8Array) => Y.applyUpdate(peer, update));
      expect(applyBudgetTemplate(doc, kind, 'de')).toBe(true);
      const template = budgetTemplate(kind, 'de');
      const data = readBudget(peer);
      const accounts = sortedAccounts(data);
      expect(accounts.map((account) => [account.number, account.name])).toEqual(template.map((account) => [account.number, account.name]));
      accounts.forEach((account, at) => {
        const stored = linesOfAccount(data, account.id);
        expect(stored.map((line) => [line.description, line.unit, line.count, line.quantity, line.rate, line.source])).toEqual(
          (template[at] as TemplateAccount).lines.map((line) => [line.description, line.unit, line.count ?? 1, 1, line.rate ?? 0, line.source ?? null]),
        );
      });
      const wages = peer.getMap(sceneCostWagesMapName);
      const pay = data.lines.filter((line) => wages.get(line.id) === true).map((line) => line.description);
      expect(pay).toHaveLength(kind === 'tvffs' ? 53 : 0);
    }
  });

  it('the line producer costs a fifth of the weekly fee per shooting day', () => {
    const doc = new Y.Doc();
    applyBudgetTemplate(doc, 'tvffs', 'de');
    const data = readBudget(doc);
    const producer = data.lines.find((line) => line.description === 'Herstellungsleitung')!;
    const totals = budgetTotals({ ...data, lines: [producer] }, { shootingDays: 20, roleDays: new Map(), elementDays: new Map() });
    expect(totals.subtotal).toBe(1_110_800n);
  });

  it('refuses a budget with an account, even one nobody can read; lines of vanished accounts do not count', () => {
    const doc = new Y.Doc();
    addBudgetAccount(doc, 'a1', '1000', 'Eigenes');
    expect(applyBudgetTemplate(doc, 'feature', 'de')).toBe(false);
    expect(doc.getMap(budgetLinesMapName).size).toBe(0);
    doc.getMap(budgetAccountsMapName).delete('a1');
    doc.getMap(budgetAccountsMapName).set('junk', 'not a map');
    expect(applyBudgetTemplate(doc, 'feature', 'de')).toBe(false);

    const leftover = new Y.Doc();
    const orphan = new Y.Map<unknown>();
    leftover.getMap(budgetLinesMapName).set('old', orphan);
    orphan.set('account', 'gone');
    expect(applyBudgetTemplate(leftover, 'short', 'en')).toBe(true);
    expect(readBudget(leftover).lines).toHaveLength(23);
    expect(leftover.getMap(budgetLinesMapName).has('old')).toBe(true);
  });
});
