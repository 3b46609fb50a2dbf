import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import {
  AccountError,
  ServerError,
  StorageError,
  accountErrorCodes,
  isTransientStorageError,
  serverErrorCodes,
  storageErrorCodes,
  toAccountError,
  toServerError,
  toStorageError,
  wireErrorCodes,
} from './errors';

describe('toStorageError', () => {
  const kept = new StorageError('not_found', 'Projekt nicht gefunden');
  const cases: [name: string, value: unknown, code: string, message: string][] = [
    ['a StorageError', kept, 'not_found', 'Projekt nicht gefunden'],
    [
      'a revision conflict object',
      { code: 'revision_conflict', message: 'Das Dokument wurde inzwischen an anderer Stelle gespeichert (erwartet Revision 3, gefunden 4).' },
      'revision_conflict',
      'Das Dokument wurde inzwischen an anderer Stelle gespeichert (erwartet Revision 3, gefunden 4).',
    ],
    ['a storage object', { code: 'storage', message: 'Speicherfehler: SQLite: disk I/O error' }, 'storage', 'Speicherfehler: SQLite: disk I/O error'],
    ['an object with a code outside the seven', { code: 'too_large', message: 'Zu groß' }, 'internal', 'Unbekannter Fehler'],
    ['an object whose message is no text', { code: 'storage', message: 42 }, 'internal', 'Unbekannter Fehler'],
    ['an Error', new TypeError('boom'), 'internal', 'boom'],
    ['a refusal text of the host', 'invalid args `projectId` for command `project_open`', 'internal', 'invalid args `projectId` for command `project_open`'],
    ['null', null, 'internal', 'Unbekannter Fehler'],
    ['a number', 7, 'internal', 'Unbekannter Fehler'],
  ];

  it.each(cases)('maps %s', (_name, value, code, message) => {
    const error = toStorageError(value);
    expect(error).toBeInstanceOf(StorageError);
    expect(error.name).toBe('StorageError');
    expect({ code: error.code, message: error.message }).toEqual({ code, message });
  });

  it('answers a StorageError unchanged', () => {
    expect(toStorageError(kept)).toBe(kept);
  });

  it.each([
    [{ code: 'storage', message: 'x' }, true],
    [{ code: 'not_found', message: 'x' }, false],
    ['refused', true],
    [{ code: 'too_large', message: 'x' }, true],
    [{ code: 'revision_conflict', message: 'x' }, false],
  ])('isTransientStorageError(%j) is %s', (value, transient) => {
    expect(isTransientStorageError(value)).toBe(transient);
  });
});

describe('toAccountError', () => {
  const cases: [name: string, value: unknown, code: string, message: string][] = [
    ['an unauthorized object', { code: 'unauthorized', message: 'Abgemeldet' }, 'unauthorized', 'Abgemeldet'],
    ['a network object', { code: 'network', message: 'Keine Verbindung' }, 'network', 'Keine Verbindung'],
    ['an object with an unknown code keeps its message', { code: 'rate_limited', message: 'Zu viele Anfragen' }, 'internal', 'Zu viele Anfragen'],
    ['an Error', new Error('kaputt'), 'internal', 'kaputt'],
    ['a refusal text', 'Command account_status not found', 'internal', 'Command account_status not found'],
    ['undefined', undefined, 'internal', 'undefined'],
  ];

  it.each(cases)('maps %s', (_name, value, code, message) => {
    const error = toAccountError(value);
    expect(error).toBeInstanceOf(AccountError);
    expect(error.name).toBe('AccountError');
    expect({ code: error.code, message: error.message }).toEqual({ code, message });
  });

  it('answers an AccountError unchanged', () => {
    const error = new AccountError('cancelled', 'Abgebrochen');
    expect(toAccountError(error)).toBe(error);
  });
});

describe('toServerError', () => {
  const cases: [name: string, value: unknown, code: string, message: string][] = [
    ['a rate-limited object', { code: 'rate_limited', message: 'Genug für heute' }, 'rate_limited', 'Genug für heute'],
    ['a too-large object', { code: 'too_large', message: 'Zu groß' }, 'too_large', 'Zu groß'],
    ['a storage object becomes internal and keeps its message', { code: 'storage', message: 'Speicherfehler: x' }, 'internal', 'Speicherfehler: x'],
    ['an object whose message is no text', { code: 'network', message: 5 }, 'internal', '[object Object]'],
    ['an Error', new RangeError('kaputt'), 'internal', 'kaputt'],
    ['a refusal text', 'invalid args `input` for command `proof_stamp`', 'internal', 'invalid args `input` for command `proof_stamp`'],
    ['null', null, 'internal', 'null'],
  ];

  it.each(cases)('maps %s', (_name, value, code, message) => {
    const error = toServerError(value);
    expect(error).toBeInstanceOf(ServerError);
    expect(error.name).toBe('ServerError');
    expect({ code: error.code, message: error.message }).toEqual({ code, message });
  });

  it('answers a ServerError unchanged', () => {
    const error = new ServerError('forbidden', 'Nein');
    expect(toServerError(error)).toBe(error);
  });
});

describe('wireErrorCodes', () => {
  // The back end's list; its own test compares the C++ table with the same file.
  const listed = readFileSync(new URL('../../src/lib/error_codes.txt', import.meta.url), 'utf8')
    .split('\n')
    .filter((line) => line !== '');

  it('holds exactly the codes the back end sends, in its order', () => {
    expect(listed).toHaveLength(17);
    expect([...wireErrorCodes]).toEqual(listed);
  });

  it('covers every code the storage, account and server errors keep', () => {
    for (const code of [...storageErrorCodes, ...accountErrorCodes, ...serverErrorCodes]) expect(listed).toContain(code);
  });
});
