import { describe, expect, it } from 'vitest';
import { createTextService } from '../../i18n/textService';
import { factorOf, type FactorId } from './greenFactors';
import { areaShare, estimateFormats, parseLocaleNumber, problemText, statusLabel } from './greenFormats';

const services = { de: await createTextService('de'), en: await createTextService('en') };
const t = (language: 'de' | 'en') => (key: string, values?: Record<string, unknown>) => services[language].t(key, values ?? {});
const formats = { de: estimateFormats('de-DE', t('de')), en: estimateFormats('en-US', t('en')) };

describe('estimateFormats', () => {
  it.each([
    [0, '0,00 t', '0.00 t'],
    [156, '0,16 t', '0.16 t'],
    [3, '< 0,01 t', '< 0.01 t'],
    [4.999, '< 0,01 t', '< 0.01 t'],
    [5, '0,01 t', '0.01 t'],
    [64_000, '64,00 t', '64.00 t'],
    [1_234_567, '1.234,57 t', '1,234.57 t'],
  ])('writes %s kg as %s and %s', (kg, german, english) => {
    expect(formats.de.tonnes(kg)).toBe(german);
    expect(formats.en.tonnes(kg)).toBe(english);
  });

  it.each([
    ['number', 1234.567, '1.234,57', '1,234.57'],
    ['number', 2, '2', '2'],
    ['percent', 66.666, '67 %', '67%'],
    ['percent', 0, '0 %', '0%'],
  ] as const)('writes the %s %s as %s and %s', (writer, value, german, english) => {
    expect(formats.de[writer](value)).toBe(german);
    expect(formats.en[writer](value)).toBe(english);
  });

  it.each<[FactorId, string, string, string]>([
    ['mealVegan', 'Mahlzeit, vegan', '1,59628 kg je Mahlzeit', 'Mahlzeit, vegetarisch × 0,9375: Gericht vegan 0,6–0,9 / vegetarisch 0,6–1,0 kg CO₂e (Tabelle 6)'],
    ['van', 'Transporter bis 3,5 t', '0,31844 kg je Fahrzeug-km', 'Vans, Average (up to 3.5 tonnes), Diesel: 0,25716 + Vorkette 0,06128'],
    ['carPetrol', 'Pkw Benzin', '0,231 kg je Fahrzeug-km', 'Benzin-Pkw: 0,165 je Personen-km × 1,4 Personen je Pkw'],
    ['hotel', 'Hotel', '32,41 kg je Zimmernacht', 'Hotel (durchschnittlich)'],
  ])('writes the factor %s in German', (id, name, value, derivation) => {
    const factor = factorOf(id);
    expect([formats.de.factorName(id), formats.de.factorValue(factor), formats.de.factorDerivation(factor)]).toEqual([name, value, derivation]);
  });

  it.each<[FactorId, string, string, string]>([
    ['mealVegan', 'Meal, vegan', '1.59628 kg per meal', 'Meal, vegetarian × 0.9375: Gericht vegan 0,6–0,9 / vegetarisch 0,6–1,0 kg CO₂e (Tabelle 6)'],
    ['hvo', 'HVO', '0.59997 kg per litre', 'Biofuel, Biodiesel HVO: 0.03558 + upstream 0.56439'],
    ['carElectric', 'Car, electric', '0.098 kg per vehicle-km', 'Elektro-Pkw (Strommix Deutschland): 0.07 per passenger-km × 1.4 persons per car'],
  ])('writes the factor %s in English', (id, name, value, derivation) => {
    const factor = factorOf(id);
    expect([formats.en.factorName(id), formats.en.factorValue(factor), formats.en.factorDerivation(factor)]).toEqual([name, value, derivation]);
  });

  it('gives an area share of the total, 0 while the total is 0', () => {
    expect([areaShare(25, 100), areaShare(0, 0), areaShare(5, 0)]).toEqual([25, 0, 0]);
  });
});

describe('statusLabel and problemText', () => {
  it.each([
    ['must', 'met', 'long', 'Erfüllt', 'Met'],
    ['should', 'met', 'long', 'Umgesetzt', 'Done'],
    ['should', 'exception', 'short', 'Nicht umgesetzt', 'Not done'],
    ['must', 'notApplicable', 'long', 'Ohne Anwendungsbereich', 'Not applicable'],
    ['must', 'notApplicable', 'short', 'Entfällt', 'N/A'],
    ['should', 'open', 'short', 'Offen', 'Open'],
  ] as const)('labels a %s requirement %s (%s)', (kind, status, form, german, english) => {
    expect(statusLabel(t('de'), kind, status, form)).toBe(german);
    expect(statusLabel(t('en'), kind, status, form)).toBe(english);
  });

  it.each([
    [{ kind: 'tooManyExceptions', count: 7, max: 6 }, '7 Ausnahmen: Erlaubt sind höchstens 6 (6-von-25-Regelung).', '7 exceptions: at most 6 are allowed (6-of-25 rule).'],
    [
      { kind: 'exceptionNotAllowed', id: 'I.1', deviation: 'never' },
      'I.1: Hier ist keine Ausnahme möglich; die Vorgabe ist nicht im Rahmen der 6-von-25-Regelung streichbar.',
      'I.1: No exception is possible here; it is not discardable under the 6-of-25 rule.',
    ],
    [
      { kind: 'exceptionNotAllowed', id: 'I.3', deviation: 'notWithFunding' },
      'I.3: Mit Filmförderung ist hier keine Ausnahme möglich.',
      'I.3: With film funding, no exception is possible here.',
    ],
    [{ kind: 'reasonMissing', id: 'V.2', status: 'notApplicable' }, 'V.2: Die Begründung fehlt.', 'V.2: The reason is missing.'],
  ] as const)('writes the problem %j', (problem, german, english) => {
    expect(problemText(t('de'), problem)).toBe(german);
    expect(problemText(t('en'), problem)).toBe(english);
  });
});

describe('parseLocaleNumber', () => {
  it.each<[string, string, number | null]>([
    ['de', '1.500', 1500],
    ['de', '1.5', 1.5],
    ['de', '0.500', 0.5],
    ['de', '1.000,5', 1000.5],
    ['de', '1.2.3', null],
    ['de', '12.345.678', 12_345_678],
    ['de', ' 2 , 5 ', 2.5],
    ['de', '1,5,5', null],
    ['de', '1000', 1000],
    ['de', '', null],
    ['de', '   ', null],
    ['de', '-5', null],
    ['de', '+5', null],
    ['de', '5 km', null],
    ['de', '1e3', null],
    ['de', ',5', null],
    ['de', '5,', null],
    ['de', '9'.repeat(400), null],
    ['en', '1,500', 1500],
    ['en', '1,5', 1.5],
    ['en', '1,000.5', 1000.5],
    ['en', '0,500', 0.5],
    ['en', '1.5', 1.5],
    ['en', '1.2.3', null],
    ['en', '-1.5', null],
    ['en', 'abc', null],
    ['fr', '1,500', 1500],
  ])('reads %s %j as %s', (language, text, value) => {
    expect(parseLocaleNumber(text, language)).toBe(value);
  });
});
