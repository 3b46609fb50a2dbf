/**
 * How green production writes its figures and labels: amounts of CO₂ in tonnes, numbers and
 * percentages in the interface's locale, the factors' names, values and derivations, the status
 * labels of requirements and the problems' messages.
 */
import { plainNumberText } from '../typedNumbers';
import type { RequirementStatus } from './greenData';
import type { EmissionFactor } from './greenFactors';
import type { RequirementKind, StandardsProblem } from './greenStandards';

export type Translate = (key: string, values?: Record<string, unknown>) => string;

/** Amounts above 0 and below this many kg are written as a trace ("< 0.01 t"). */
const TRACE_KG = 5;

export type EstimateFormats = {
  tonnes: (kg: number) => string;
  number: (value: number) => string;
  percent: (value: number) => string;
  factorName: (id: string) => string;
  factorValue: (factor: EmissionFactor) => string;
  factorDerivation: (factor: EmissionFactor) => string;
};

export function estimateFormats(locale: 'de-DE' | 'en-US', t: Translate): EstimateFormats {
  const twoDecimals = new Intl.NumberFormat(locale, { minimumFractionDigits: 2, maximumFractionDigits: 2 });
  const upToTwo = new Intl.NumberFormat(locale, { maximumFractionDigits: 2 });
  const whole = new Intl.NumberFormat(locale, { maximumFractionDigits: 0 });
  const upToFive = new Intl.NumberFormat(locale, { maximumFractionDigits: 5 });
  const five = (value: number) => upToFive.format(value);
  const factorName = (id: string) => t(`greenShooting.estimate.factors.names.${id}`);
  return {
    tonnes: (kg) =>
      kg > 0 && kg < TRACE_KG
        ? t('greenShooting.estimate.trace', { value: twoDecimals.format(0.01) })
        : t('greenShooting.estimate.tonnes', { value: twoDecimals.format(kg / 1000) }),
    number: (value) => upToTwo.format(value),
    percent: (value) => t('greenShooting.estimate.percent', { value: whole.format(value) }),
    factorName,
    factorValue: (factor) =>
      t('greenShooting.estimate.factors.valueWithUnit', { value: five(factor.value), unit: t(`greenShooting.estimate.factors.units.${factor.unit}`) }),
    factorDerivation: (factor) => {
      const { dataset, derivation } = factor;
      const key = `greenShooting.estimate.factors.derivations.${derivation.kind}`;
      switch (derivation.kind) {
        case 'taken':
          return dataset;
        case 'withUpstream':
          return t(key, { dataset, direct: five(derivation.direct), upstream: five(derivation.upstream) });
        case 'perCar':
          return t(key, { dataset, perPassengerKm: five(derivation.perPassengerKm), occupancy: five(derivation.occupancy) });
        case 'scaled':
          return t(key, { base: factorName(derivation.base), ratio: five(derivation.ratio), dataset });
      }
    },
  };
}

/** An area's share of the total in percent; 0 while the total is 0. */
export const areaShare = (area: number, total: number): number => (total === 0 ? 0 : (area / total) * 100);

export function statusLabel(t: Translate, kind: RequirementKind, status: RequirementStatus, form: 'long' | 'short'): string {
  if (form === 'short' && status === 'notApplicable') return t('greenShooting.standards.notApplicableShort');
  return t(`greenShooting.standards.${kind === 'must' ? 'statuses' : 'shouldStatuses'}.${status}`);
}

export function problemText(t: Translate, problem: StandardsProblem): string {
  switch (problem.kind) {
    case 'tooManyExceptions':
      return t('greenShooting.standards.problem.tooManyExceptions', { number: problem.count, max: problem.max });
    case 'exceptionNotAllowed':
      return t(`greenShooting.standards.problem.exceptionNotAllowed.${problem.deviation}`, { id: problem.id });
    case 'reasonMissing':
      return t('greenShooting.standards.problem.reasonMissing', { id: problem.id });
  }
}

/** A number typed in the interface's language (read as `plainNumberText` reads it); negative figures are no figures here. */
export function parseLocaleNumber(text: string, language: string): number | null {
  const plain = plainNumberText(text, language);
  if (plain === null || plain.startsWith('-')) return null;
  const value = Number(plain);
  return Number.isFinite(value) ? value : null;
}
