import { beforeAll, describe, expect, it } from 'vitest';
import { createTextService, type TextService } from '../i18n/textService';
import { CloudError, serviceTooSlowMessage } from './cloudError';
import { cloudFailureText, formatMegabytes, moveTargets, statusActions, statusLook, uploadLimit, uploadTargets } from './cloudPanels';
import type { CloudOverview, CloudTeam } from './records';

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
    ['network', serviceTooSlowMessage, undefined, 'Der Quillhaven-Server hat zu lange nicht geantwortet. Versuch es später noch einmal.'],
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

describe('statusLook', () => {
  it.each([
    ['connecting', 'up', 'calm'],
    ['syncing', 'up', 'calm'],
    ['synced', 'check', 'calm'],
    ['offline', 'slash', 'warning'],
    ['signedOut', 'slash', 'warning'],
    ['readOnly', 'warning', 'warning'],
    ['denied', 'warning', 'warning'],
    ['otherAccount', 'warning', 'warning'],
    ['somethingNew', 'warning', 'warning'],
  ])('%s', (state, icon, tone) => {
    expect(statusLook(state)).toEqual({ icon, tone });
  });
});

describe('statusActions', () => {
  it.each([
    ['synced', null, true, ['move', 'remove']],
    ['synced', 'owner', false, ['remove']],
    ['offline', 'admin', true, ['move', 'remove']],
    ['synced', 'write', true, ['keepLocal']],
    ['readOnly', 'read', true, ['keepLocal']],
    ['signedOut', 'admin', true, ['renew', 'move', 'remove']],
    ['signedOut', null, false, ['renew', 'remove']],
    ['signedOut', 'comment', true, ['renew', 'keepLocal']],
    ['denied', 'owner', true, ['keepLocal']],
    ['otherAccount', null, true, ['keepLocal']],
  ] as const)('%s with the role %s (move offered: %s)', (state, role, offerMove, actions) => {
    expect(statusActions(state, role, offerMove)).toEqual(actions);
  });
});

describe('uploadLimit', () => {
  const overview = (owned: number | null, limit: number, projects = 0): Pick<CloudOverview, 'limit' | 'owned' | 'projects'> => ({
    limit,
    owned,
    projects: Array.from({ length: projects }, (_, at) => ({ id: `p${at}`, title: '', createdAt: '', updatedAt: '', role: 'owner' as const })),
  });
  it.each([
    ['no overview', null, false, { limit: 5, reached: false, slots: null }],
    ['4 of 5', overview(4, 5), false, { limit: 5, reached: false, slots: { used: 4, limit: 5 } }],
    ['5 of 5 to the personal space', overview(5, 5), false, { limit: 5, reached: true, slots: { used: 5, limit: 5 } }],
    ['5 of 5 into a team', overview(5, 5), true, { limit: 5, reached: false, slots: null }],
    ['owned unknown, three listed of 3', overview(null, 3, 3), false, { limit: 3, reached: true, slots: { used: 3, limit: 3 } }],
  ])('%s', (_, given, teamChosen, expected) => {
    expect(uploadLimit(given, teamChosen)).toEqual(expected);
  });
});
