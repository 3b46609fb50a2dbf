import { describe, expect, it } from 'vitest';
import { requirementIds, type RequirementState, type RequirementStatus } from './greenData';
import { areaOf, checkStandards, problemsOf, requirements, requirementTexts, type StandardsProblem } from './greenStandards';

const state = (status: RequirementStatus, reason = ''): RequirementState => ({ status, reason, contact: null, note: '' });
const withReasons = (ids: string[]) => Object.fromEntries(ids.map((id) => [id, state('exception', 'begründet')]));

describe('the catalogue', () => {
  it('holds the 38 requirements of edition 2025-09, 25 mandatory and 13 target, with their areas', () => {
    expect(requirements.map((requirement) => requirement.id)).toEqual(requirementIds);
    expect(requirements.filter((requirement) => requirement.kind === 'must')).toHaveLength(25);
    expect(requirements.filter((requirement) => requirement.kind === 'should')).toHaveLength(13);
    expect(requirements.filter((requirement) => requirement.justify).map((requirement) => requirement.id)).toEqual(['II.6', 'V.4']);
    expect(requirements.filter((requirement) => requirement.deviation !== 'allowed').map((r) => [r.id, r.deviation])).toEqual([
      ['I.1', 'never'],
      ['I.3', 'notWithFunding'],
      ['I.4', 'never'],
      ['I.5', 'never'],
    ]);
    expect(['I.2', 'II.10', 'III.7', 'IV.1', 'V.11', 'VI.1', 'x'].map(areaOf)).toEqual(['general', 'energy', 'transport', 'lodging', 'material', 'general', 'general']);
  });

  it.each([
    ['de', 'Vorlaufende CO₂-Bilanz', 'II. Energieeinsatz und Energienutzung'],
    ['en', 'Preparatory Carbon Footprinting', 'II. Energy Use'],
    ['fr', 'Preparatory Carbon Footprinting', 'II. Energy Use'],
  ])('gives the catalogue texts in %s', (language, title, area) => {
    const texts = requirementTexts(language);
    expect(texts.requirements['I.3']!.title).toBe(title);
    expect(texts.areas.energy).toBe(area);
    expect(Object.keys(texts.requirements)).toEqual(requirementIds);
  });
});

type Case = [name: string, entries: Record<string, RequirementState>, funded: boolean, problems: StandardsProblem[]];

const seven = ['I.2', 'II.1', 'II.4', 'II.5', 'II.9', 'II.10', 'III.2'];

describe('checkStandards', () => {
  it('counts all requirements open when nothing is stored', () => {
    expect(checkStandards({}, true)).toEqual({
      must: { total: 25, met: 0, notApplicable: 0, fulfilled: 0, exceptions: 0, open: 25 },
      should: { total: 13, met: 0, notApplicable: 0, fulfilled: 0, exceptions: 0, open: 13 },
      maxExceptions: 6,
      problems: [],
    });
  });

  it('counts met and not applicable as fulfilled, per kind', () => {
    const check = checkStandards(
      { 'I.2': state('met'), 'II.1': state('notApplicable', 'kein Studio'), 'II.4': state('exception', 'x'), 'II.2': state('met'), 'II.3': state('exception') },
      true,
    );
    expect(check.must).toEqual({ total: 25, met: 1, notApplicable: 1, fulfilled: 2, exceptions: 1, open: 22 });
    expect(check.should).toEqual({ total: 13, met: 1, notApplicable: 0, fulfilled: 1, exceptions: 1, open: 11 });
  });

  it.each<Case>([
    ['six mandatory exceptions with reasons', withReasons(seven.slice(0, 6)), true, []],
    ['seven mandatory exceptions with reasons', withReasons(seven), true, [{ kind: 'tooManyExceptions', count: 7, max: 6 }]],
    ['I.3 an exception with funding', { 'I.3': state('exception', 'x') }, true, [{ kind: 'exceptionNotAllowed', id: 'I.3', deviation: 'notWithFunding' }]],
    ['I.3 an exception without funding', { 'I.3': state('exception', 'x') }, false, []],
    [
      'I.1 an exception without reason, without funding',
      { 'I.1': state('exception') },
      false,
      [
        { kind: 'exceptionNotAllowed', id: 'I.1', deviation: 'never' },
        { kind: 'reasonMissing', id: 'I.1', status: 'exception' },
      ],
    ],
    ['I.5 an exception with a reason', { 'I.5': state('exception', 'x') }, true, [{ kind: 'exceptionNotAllowed', id: 'I.5', deviation: 'never' }]],
    ['I.4 not applicable with a reason', { 'I.4': state('notApplicable', 'x') }, true, []],
    ['a mandatory requirement not applicable without reason', { 'V.2': state('notApplicable') }, true, [{ kind: 'reasonMissing', id: 'V.2', status: 'notApplicable' }]],
    ['a mandatory reason of blanks only', { 'V.2': state('notApplicable', ' \t\n') }, true, [{ kind: 'reasonMissing', id: 'V.2', status: 'notApplicable' }]],
    ['II.6 (target, justified) an exception without reason', { 'II.6': state('exception') }, true, [{ kind: 'reasonMissing', id: 'II.6', status: 'exception' }]],
    ['II.6 not applicable without reason', { 'II.6': state('notApplicable') }, true, []],
    ['II.2 (target) an exception without reason', { 'II.2': state('exception') }, true, []],
    ['an earlier reason kept once met or open', { 'I.1': state('met', 'alt'), 'I.2': state('open', 'alt') }, true, []],
    [
      'problems in catalogue order after the count',
      { ...withReasons(seven), 'V.2': state('notApplicable'), 'I.1': state('exception', 'x') },
      true,
      [
        { kind: 'tooManyExceptions', count: 8, max: 6 },
        { kind: 'exceptionNotAllowed', id: 'I.1', deviation: 'never' },
        { kind: 'reasonMissing', id: 'V.2', status: 'notApplicable' },
      ],
    ],
  ])('%s', (_name, entries, funded, problems) => {
    expect(checkStandards(entries, funded).problems).toEqual(problems);
  });
});

describe('problemsOf', () => {
  it('shows too many exceptions at every mandatory exception and the rest at their own requirement', () => {
    const entries: Record<string, RequirementState> = {
      ...withReasons(seven),
      'I.1': state('exception'),
      'II.6': state('exception'),
      'V.2': state('notApplicable'),
    };
    const check = checkStandards(entries, true);
    const too = { kind: 'tooManyExceptions', count: 8, max: 6 };
    expect(problemsOf(check, 'I.2', entries['I.2']!)).toEqual([too]);
    expect(problemsOf(check, 'I.1', entries['I.1']!)).toEqual([
      too,
      { kind: 'exceptionNotAllowed', id: 'I.1', deviation: 'never' },
      { kind: 'reasonMissing', id: 'I.1', status: 'exception' },
    ]);
    expect(problemsOf(check, 'II.6', entries['II.6']!)).toEqual([{ kind: 'reasonMissing', id: 'II.6', status: 'exception' }]);
    expect(problemsOf(check, 'V.2', entries['V.2']!)).toEqual([{ kind: 'reasonMissing', id: 'V.2', status: 'notApplicable' }]);
    expect(problemsOf(check, 'V.9', state('met'))).toEqual([]);
  });
});
