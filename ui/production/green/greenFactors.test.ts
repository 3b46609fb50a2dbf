import { describe, expect, it } from 'vitest';
import { derivedValue, emissionFactors, factorSources, type Derivation } from './greenFactors';

// The factor table as published: the values written with at most five decimals.
const published: [id: string, value: number][] = [
  ['carPetrol', 0.231],
  ['carDiesel', 0.245],
  ['carElectric', 0.098],
  ['van', 0.31844],
  ['truck7', 0.61795],
  ['truck17', 0.75438],
  ['truckHeavy', 1.23529],
  ['railLong', 0.026],
  ['railRegional', 0.044],
  ['coach', 0.03],
  ['flightDomestic', 0.29],
  ['flightEurope', 0.15072],
  ['hotel', 32.41],
  ['hotelCertified', 20],
  ['gridMix', 0.406],
  ['greenPower', 0.05649],
  ['diesel', 3.28564],
  ['hvo', 0.59997],
  ['mealMixed', 2.301],
  ['mealVegetarian', 1.7027],
  ['mealVegan', 1.59628],
];

describe('emission factors', () => {
  it('holds the 21 factors in table order, each at its published value', () => {
    expect(emissionFactors.map((factor) => factor.id)).toEqual(published.map(([id]) => id));
    for (const [id, value] of published) expect(emissionFactors.find((factor) => factor.id === id)!.value).toBeCloseTo(value, 5);
  });

  it.each<[string, Derivation, number]>([
    ['a car figure per passenger-km times the occupancy', { kind: 'perCar', perPassengerKm: 0.165, occupancy: 1.4 }, 0.231],
    ['a direct figure plus its upstream part', { kind: 'withUpstream', direct: 0.25716, upstream: 0.06128 }, 0.31844],
    ['another factor scaled', { kind: 'scaled', base: 'mealVegetarian', ratio: 0.75 / 0.8 }, 1.59628125],
    ['a figure taken as is', { kind: 'taken', value: 0.026 }, 0.026],
  ])('computes %s', (_name, derivation, value) => {
    const before = new Map(emissionFactors.map((factor) => [factor.id, factor]));
    expect(derivedValue(derivation, before)).toBeCloseTo(value, 5);
  });

  it('names only listed sources, and G1 is cited by none', () => {
    const sources = new Set(factorSources.map((source) => source.id));
    expect([...sources]).toEqual(['U1', 'U3', 'U4', 'D1', 'O1', 'I1', 'G1']);
    for (const factor of emissionFactors) {
      expect(factor.sources.length).toBeGreaterThanOrEqual(1);
      for (const source of factor.sources) expect(sources.has(source)).toBe(true);
    }
    expect(emissionFactors.filter((factor) => factor.sources.includes('G1'))).toEqual([]);
  });
});
