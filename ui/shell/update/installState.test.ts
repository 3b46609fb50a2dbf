import { describe, expect, it } from 'vitest';
import { failureMessage, percentOf, readProgress, statusText } from './installState';

describe('percentOf', () => {
  it.each<[unknown, number | null]>([
    [{ downloaded: 500, total: 1000 }, 50],
    [{ downloaded: 999, total: 1000 }, 100],
    [{ downloaded: 1500, total: 1000 }, 100],
    [{ downloaded: 5, total: 1000 }, 1],
    [{ downloaded: 4, total: 1000 }, 0],
    [{ downloaded: 100, total: 0 }, null],
    [{ downloaded: 100, total: null }, null],
    [{ downloaded: 100 }, null],
    [null, null],
    ['garbage', null],
  ])('%o gives %s', (payload, percent) => {
    expect(percentOf(readProgress(payload))).toBe(percent);
  });
});

describe('statusText', () => {
  const progress = (downloaded: number, total: number | null) => ({ downloaded, total });
  it.each([
    ['failed shows the message', 'failed', null, { key: 'update.failed', values: { message: 'kaputt' } }],
    ['loading before any progress', 'loading', null, { key: 'update.downloadingUnknown' }],
    ['loading without a total', 'loading', progress(10, null), { key: 'update.downloadingUnknown' }],
    ['loading with a total of 0', 'loading', progress(10, 0), { key: 'update.downloadingUnknown' }],
    ['loading half way', 'loading', progress(500, 1000), { key: 'update.downloading', values: { percent: 50 } }],
    ['999 of 1000 already installs', 'loading', progress(999, 1000), { key: 'update.installing' }],
    ['offer', 'offer', null, { key: 'update.available', values: { version: '1.2.0' } }],
  ] as const)('%s', (_name, phase, p, expected) => {
    expect(statusText(phase, p, 'kaputt', '1.2.0')).toEqual(expected);
  });

  it.each<[unknown, string]>([
    [new Error('Es ist kein Update geladen.'), 'Es ist kein Update geladen.'],
    [{ code: 'internal', message: 'Unbekannter Fehler' }, 'Unbekannter Fehler'],
    ['plain text', 'plain text'],
    [42, '42'],
  ])('the message of %o is %s', (failure, message) => {
    expect(failureMessage(failure)).toBe(message);
  });
});
