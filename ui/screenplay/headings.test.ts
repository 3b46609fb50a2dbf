import { describe, expect, it } from 'vitest';
import { conventionsFor } from './conventions';
import { headingQuery, looksLikeHeading, parseHeading, timeCategoryOf, typedHeadingPrefix } from './headings';

const en = conventionsFor('en');
const de = conventionsFor('de');

describe('parseHeading', () => {
  it.each([
    ['int. kitchen - night', en, 'INT', 'interior', 'KITCHEN', 'NIGHT', 'night'],
    ['INT./EXT. CAR – MOVING – DAY', en, 'INT/EXT', 'interior_exterior', 'CAR – MOVING', 'DAY', 'day'],
    ['EXT/INT GARDEN - DUSK', en, 'EXT/INT', 'interior_exterior', 'GARDEN', 'DUSK', 'dusk'],
    ['I/E. TRAIN - LATER', en, 'I/E', 'interior_exterior', 'TRAIN', 'LATER', 'later'],
    ['EST BRIDGE', en, undefined, undefined, 'EST BRIDGE', '', 'unknown'],
    ['EST. BRIDGE', en, 'EST', 'exterior', 'BRIDGE', '', 'unknown'],
    ['innen küche – tag', de, 'INNEN', 'interior', 'KÜCHE', 'TAG', 'day'],
    ['AUSSEN/INNEN HOF – ABENDDÄMMERUNG', de, 'AUSSEN/INNEN', 'interior_exterior', 'HOF', 'ABENDDÄMMERUNG', 'dusk'],
    ['KITCHEN', en, undefined, undefined, 'KITCHEN', '', 'unknown'],
    ['INT. KITCHEN - DAY (1983)', en, 'INT', 'interior', 'KITCHEN', 'DAY (1983)', 'day'],
    ['INT. HOUSE - DAY - LATER', en, 'INT', 'interior', 'HOUSE', 'DAY – LATER', 'day'],
    ['INT.  -  HALL  --', en, 'INT', 'interior', 'HALL', '', 'unknown'],
    ['INT—CELLAR - NIGHT', en, 'INT', 'interior', 'CELLAR', 'NIGHT', 'night'],
    ['INTERIOR - DAY', en, undefined, undefined, 'INTERIOR', 'DAY', 'day'],
    ['INT.', en, 'INT', 'interior', '', '', 'unknown'],
    ['', en, undefined, undefined, '', '', 'unknown'],
    ['EXT. FIELD - TAG', en, 'EXT', 'exterior', 'FIELD', 'TAG', 'other'],
  ])('%s', (text, conventions, prefix, setting, location, time, timeCategory) => {
    expect(parseHeading(text, conventions)).toEqual({ prefix, setting, location, time, timeCategory });
  });
});

// A time of day followed by a continuity word is one time; the part before it stays the
// location. Each row: the heading, its location and time as read before, and as read now.
describe('parseHeading of a time of day and a continuity word', () => {
  it.each([
    ['INT. BIG TOP - NIGHT - CONTINUOUS', en, ['BIG TOP – NIGHT', 'CONTINUOUS', 'continuous'], ['BIG TOP', 'NIGHT – CONTINUOUS', 'night']],
    ['EXT. STREET – DUSK – MOMENTS LATER', en, ['STREET – DUSK', 'MOMENTS LATER', 'later'], ['STREET', 'DUSK – MOMENTS LATER', 'dusk']],
    ['INT. CAR - MOVING - DAY - SAME TIME', en, ['CAR – MOVING – DAY', 'SAME TIME', 'continuous'], ['CAR – MOVING', 'DAY – SAME TIME', 'day']],
    ['INT. HALL - NIGHT - CONTINUOUS (1983)', en, ['HALL – NIGHT', 'CONTINUOUS (1983)', 'continuous'], ['HALL', 'NIGHT – CONTINUOUS (1983)', 'night']],
    ['INNEN ZIRKUS – NACHT – KONTINUIERLICH', de, ['ZIRKUS – NACHT', 'KONTINUIERLICH', 'continuous'], ['ZIRKUS', 'NACHT – KONTINUIERLICH', 'night']],
    ['INNEN ZIRKUS – TAG – ETWAS SPÄTER', de, ['ZIRKUS – TAG', 'ETWAS SPÄTER', 'later'], ['ZIRKUS', 'TAG – ETWAS SPÄTER', 'day']],
    // Read as before: no time of day before the continuity word, or none after it, or no location left.
    ['INT. ROOM - FLASHBACK - CONTINUOUS', en, ['ROOM – FLASHBACK', 'CONTINUOUS', 'continuous'], ['ROOM – FLASHBACK', 'CONTINUOUS', 'continuous']],
    ['INT. ROOM - CONTINUOUS - LATER', en, ['ROOM – CONTINUOUS', 'LATER', 'later'], ['ROOM – CONTINUOUS', 'LATER', 'later']],
    ['INT. ROOM - LATER - NIGHT', en, ['ROOM – LATER', 'NIGHT', 'night'], ['ROOM – LATER', 'NIGHT', 'night']],
    ['INT. ROOM - NIGHT - RAIN', en, ['ROOM – NIGHT', 'RAIN', 'other'], ['ROOM – NIGHT', 'RAIN', 'other']],
    ['INT. NIGHT - CONTINUOUS', en, ['NIGHT', 'CONTINUOUS', 'continuous'], ['NIGHT', 'CONTINUOUS', 'continuous']],
    ['INT. BIG TOP - NIGHT [CONTINUOUS]', en, ['BIG TOP', 'NIGHT [CONTINUOUS]', 'night'], ['BIG TOP', 'NIGHT [CONTINUOUS]', 'night']],
    ['EXT. FIELD - NIGHT - SPÄTER', en, ['FIELD – NIGHT', 'SPÄTER', 'other'], ['FIELD – NIGHT', 'SPÄTER', 'other']],
  ] as const)('%s', (text, conventions, _before, [location, time, timeCategory]) => {
    const heading = parseHeading(text, conventions);
    expect({ location: heading.location, time: heading.time, timeCategory: heading.timeCategory }).toEqual({ location, time, timeCategory });
    expect(timeCategoryOf(heading.time, conventions)).toBe(timeCategory);
  });
});

describe('timeCategoryOf', () => {
  it.each([
    ['NIGHT.', 'night'],
    ['NIGHT;', 'night'],
    ['night', 'night'],
    ['MOMENTS LATER (FLASHBACK) ', 'later'],
    ['NIGHT [CONTINUOUS]', 'night'],
    ['DAY [1983] ', 'day'],
    ['NIGHT (RAIN) [CONTINUOUS]', 'other'],
    ['NIGHT - CONTINUOUS', 'night'],
    ['DAWN — LATER', 'dawn'],
    ['LATER - NIGHT', 'other'],
    ['NIGHT - DAY - LATER', 'other'],
    ['DUSK TILL DAWN', 'other'],
    ['  ', 'unknown'],
    ['SPÄTER', 'other'],
  ])('%j is %s in English', (time, category) => {
    expect(timeCategoryOf(time, en)).toBe(category);
  });

  it('knows the German and the English times in German scripts', () => {
    expect(timeCategoryOf('etwas später', de)).toBe('later');
    expect(timeCategoryOf('MORGENGRAUEN', de)).toBe('dawn');
    expect(timeCategoryOf('DAY', de)).toBe('day');
  });
});

describe('typedHeadingPrefix', () => {
  it.each([
    ['int. ', 'INT'],
    ['INT ', 'INT'],
    ['ext.\t', 'EXT'],
    ['int./ext. ', 'INT/EXT'],
    ['est. ', 'EST'],
    ['est ', undefined],
    ['INNEN ', 'INNEN'],
    ['innen ', undefined],
    ['INNEN/AUSSEN ', 'INNEN/AUSSEN'],
    ['INT.  ', undefined],
    ['INT. K', undefined],
    ['INT', undefined],
  ])('%j gives %s', (text, token) => {
    expect(typedHeadingPrefix(text)?.token).toBe(token);
  });
});

describe('headingQuery', () => {
  it.each([
    ['INT. kit', en, { kind: 'location', start: 5, query: 'KIT' }],
    ['int. KITCHEN - ni', en, { kind: 'time', start: 15, query: 'NI' }],
    ['INT. HOUSE - DAY - ', en, { kind: 'time', start: 19, query: '' }],
    ['INT. - HALL', en, { kind: 'location', start: 7, query: 'HALL' }],
    ['innen straße', de, { kind: 'location', start: 6, query: 'STRASSE' }],
    ['INT.', en, undefined],
    ['KITCHEN', en, undefined],
    ['EST BRIDGE', en, undefined],
  ])('%j', (text, conventions, query) => {
    expect(headingQuery(text, conventions)).toEqual(query);
  });
});

describe('looksLikeHeading', () => {
  it.each([
    ['EST BRIDGE', true],
    ['EST. BRIDGE', true],
    ['int. kitchen', true],
    ['Int./Ext. car', true],
    ['i/e train', true],
    ['INNEN KÜCHE', true],
    ['innen küche', false],
    ['INTERIOR', false],
    ['Intro', false],
    ['EXTRA', false],
  ])('%j: %s', (text, expected) => {
    expect(looksLikeHeading(text)).toBe(expected);
  });
});
