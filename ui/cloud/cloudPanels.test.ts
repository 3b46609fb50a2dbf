import { beforeAll, describe, expect, it } from 'vitest';
import { createTextService, type TextService } from '../i18n/textService';
import { CloudError } from './cloudError';
import { cloudFailureText, formatMegabytes, moveTargets, uploadTargets } from './cloudPanels';
import type { CloudTeam } from './records';

describe('formatMegabytes', () => {
  it.each([
    [1_572_864, '1,5 MB', '1.5 MB'],
    [15_728_640, '15 MB', '15 MB'],
    [0, '0 MB', '0 MB'],
    [1_048_576 * 9.96, '10 MB', '10 MB'],
    [1_048_576 * 9.94, '9,9 MB', '9.9 MB'],
    [1_048_576 * 1234.4, '1.234 MB', '1,234 MB'],
  ])('%d bytes', (bytes, german, english) => {
    expect(formatMegabytes(bytes, 'de-DE')).toBe(german);
    expect(formatMegabytes(bytes, 'en-US')).toBe(english);
  });
});

describe('cloudFailureText', () => {
  let texts: TextService;
  beforeAll(async () => {
    texts = await createTextService('de');
  });
  it.each([
    ['limit_reached', 'x', undefined, 'In deinem Konto sind schon 5 Cloud-Projekte. Nimm eins aus der Cloud, um dieses hochzuladen.'],
    ['limit_reached', 'x', 3, 'In deinem Konto sind schon 3 Cloud-Projekte. Nimm eins aus der Cloud, um dieses hochzuladen.'],
    ['network', 'x', undefined, 'Der Quillhaven-Server ist gerade nicht erreichbar. Versuch es später noch einmal.'],
    ['forbidden', 'x', undefined, 'Das darf deine Rolle in diesem Team nicht.'],
    ['quota_exceeded', 'Der Speicher ist voll.', undefined, 'Das hat nicht geklappt: Der Speicher ist voll.'],
    ['internal', '<b>roh</b>', undefined, 'Das hat nicht geklappt: <b>roh</b>'],
  ] as const)('%s', (code, message, limit, text) => {
    expect(cloudFailureText(new CloudError(code, message), texts.t, limit)).toBe(text);
  });
});

describe('targets', () => {
  const teams: CloudTeam[] = [
    { id: 'a', name: 'A', role: 'read' },
    { id: 'b', name: 'B', role: 'comment' },
    { id: 'c', name: 'C', role: 'write' },
    { id: 'd', name: 'D', role: 'admin' },
    { id: 'e', name: 'E', role: 'owner' },
  ];
  it('offers only teams where the user writes or more, and never the current team for a move', () => {
    expect(uploadTargets(teams).map((team) => team.id)).toEqual(['c', 'd', 'e']);
    expect(moveTargets(teams, 'd').map((team) => team.id)).toEqual(['c', 'e']);
    expect(moveTargets(teams, 'b').map((team) => team.id)).toEqual(['c', 'd', 'e']);
    expect(moveTargets(teams, null).map((team) => team.id)).toEqual(['c', 'd', 'e']);
    expect(uploadTargets([])).toEqual([]);
  });
});
