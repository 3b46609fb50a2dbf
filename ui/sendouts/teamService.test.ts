import { describe, expect, it } from 'vitest';
import { fakeBridge } from '../shell/testing/fakeBridge';
import { createTeamService } from './teamService';
import { isValidEmail, validateSendoutRequest, type SendoutRequest } from './validate';

const sendout = {
  id: 's1',
  kind: 'coverage',
  projectId: null,
  title: 'T',
  createdAt: '2026-05-01T10:00:00Z',
  expiresAt: '2026-05-31T10:00:00Z',
  withdrawn: false,
  recipients: [{ email: 'a@b.de', name: 'A', status: 'open', note: '', answeredAt: null }],
};
const coverage = {
  logline: 'L',
  synopsis: 'S',
  scores: { premise: 1, characters: 5, structure: null, dialogue: 3, originality: null },
  verdict: 'pass',
  strengths: 'a',
  weaknesses: 'b',
  comment: 'c',
};
const request = (change: Partial<SendoutRequest> = {}): SendoutRequest => ({
  kind: 'approval',
  projectId: 'p1',
  title: 'Fassung 3',
  message: '',
  documentName: 'f.pdf',
  recipients: [{ email: 'a@b.de', name: 'A' }],
  pdf: new TextEncoder().encode('%PDF-1.7'),
  ...change,
});
const recipients = (n: number) => Array.from({ length: n }, (_, i) => ({ email: `r${i}@example.de`, name: '' }));

function service(language: 'de' | 'en' = 'de') {
  const { host, bridge } = fakeBridge();
  return { host, server: createTeamService(bridge, () => language) };
}

describe('validateSendoutRequest', () => {
  it.each([
    ['50 recipients', { recipients: recipients(50) }, null],
    ['51 recipients', { recipients: recipients(51) }, ['invalid_input', 'Bitte 1 bis 50 Empfänger.']],
    ['no recipient', { recipients: [] }, ['invalid_input', 'Bitte 1 bis 50 Empfänger.']],
    ['an umlaut in an address', { recipients: [{ email: 'jürgen@b.de', name: '' }] }, ['invalid_input', 'Eine E-Mail-Adresse ist ungültig.']],
    ['every address before the names', { recipients: [{ email: 'a@b.de', name: 'n'.repeat(101) }, { email: 'x', name: '' }] }, ['invalid_input', 'Eine E-Mail-Adresse ist ungültig.']],
    ['a name of 101', { recipients: [{ email: 'a@b.de', name: 'n'.repeat(101) }] }, ['invalid_input', 'Ein Name ist zu lang.']],
    ['a title of 200 blanks', { title: ' '.repeat(200) }, ['invalid_input', 'Der Titel fehlt oder ist zu lang.']],
    ['a title of 200 between blanks', { title: ` ${'t'.repeat(200)} ` }, null],
    ['a message of 2001', { message: 'm'.repeat(2001) }, ['invalid_input', 'Die Nachricht ist zu lang.']],
    ['a document name of blanks', { documentName: '  ' }, ['invalid_input', 'Der Dateiname fehlt.']],
    ['a PDF of 10,485,760 bytes', { pdf: new Uint8Array(10_485_760) }, null],
    ['a PDF of 10,485,761 bytes', { pdf: new Uint8Array(10_485_761) }, ['too_large', 'Das PDF ist größer als 10 MB.']],
  ] as const)('%s', (_name, change, expected) => {
    const failure = validateSendoutRequest(request(change as Partial<SendoutRequest>));
    expect(failure === null ? null : [failure.code, failure.message]).toEqual(expected);
  });
});

describe('isValidEmail, stricter than the back end', () => {
  // The back end's plausibility rule takes every address of this table that has an "@" with a
  // dotted domain; the interface's rule refuses the umlaut, the one-letter top-level part and
  // the apostrophe before the "@".
  it.each([
    ['a@b.de', true],
    ["o'neil@b.de", true],
    ["oneil'@b.de", false],
    ['jürgen@b.de', false],
    ['a@b.d', false],
    ['a@b..de', false],
    ['a@x@b.de', false],
    [' a@b.de', false],
    [`${'a'.repeat(249)}@b.de`, true],
    [`${'a'.repeat(250)}@b.de`, false],
  ])('%s', (address, valid) => {
    expect(isValidEmail(address)).toBe(valid);
  });
});

describe('the team-service methods', () => {
  it('send passes only the named fields, the PDF as base64 and the language', async () => {
    const { host, server } = service('en');
    host.reply('server_send', { ...sendout, extra: 1 });
    const pdf = new TextEncoder().encode('%PDF-1.7');
    const withExtra = { ...request({ pdf }), recipients: [{ email: 'a@b.de', name: 'A', id: 7 }], extra: true };
    await expect(server.send(withExtra as SendoutRequest)).resolves.toEqual(sendout);
    expect(host.calls).toEqual([
      {
        cmd: 'server_send',
        args: { input: { kind: 'approval', projectId: 'p1', title: 'Fassung 3', message: '', documentName: 'f.pdf', recipients: [{ email: 'a@b.de', name: 'A' }], pdf: 'JVBERi0xLjc=', language: 'en' } },
      },
    ]);
  });

  it('send refuses a failed check without invoking anything', async () => {
    const { host, server } = service();
    await expect(server.send(request({ recipients: recipients(51) }))).rejects.toMatchObject({ name: 'ServerError', code: 'invalid_input' });
    expect(host.calls).toEqual([]);
  });

  it.each([
    ['a kind of none of the four', [{ ...sendout, kind: 'newsletter' }], false],
    ['a score 0', [{ ...sendout, recipients: [{ ...sendout.recipients[0], coverage: { ...coverage, scores: { ...coverage.scores, premise: 0 } } }] }], false],
    ['a score 7', [{ ...sendout, recipients: [{ ...sendout.recipients[0], coverage: { ...coverage, scores: { ...coverage.scores, dialogue: 7 } } }] }], false],
    ['a score key missing', [{ ...sendout, recipients: [{ ...sendout.recipients[0], coverage: { ...coverage, scores: { premise: 1 } } }] }], false],
    ['projectId missing', [{ ...sendout, projectId: undefined }], false],
    ['a coverage', [{ ...sendout, recipients: [{ ...sendout.recipients[0], coverage }] }], true],
    ['coverage null', [{ ...sendout, recipients: [{ ...sendout.recipients[0], coverage: null }] }], true],
    ['no coverage', [sendout], true],
  ])('sendouts with %s', async (_name, reply, accepted) => {
    const { host, server } = service();
    host.reply('server_sendouts', reply);
    const result = server.sendouts('p1');
    if (accepted) await expect(result).resolves.toHaveLength(1);
    else await expect(result).rejects.toMatchObject({ code: 'internal', message: 'Unerwartete Antwort von server_sendouts.' });
    expect(host.calls).toEqual([{ cmd: 'server_sendouts', args: { projectId: 'p1' } }]);
  });

  it('withdraw and notifyMentions take any reply; a failure keeps its code and message', async () => {
    const { host, server } = service('en');
    host.reply('server_withdraw', { anything: true }).reply('server_notify_mentions', 42);
    await expect(server.withdraw('s1')).resolves.toBeUndefined();
    const ids = ['u1', 'u2'];
    await expect(server.notifyMentions({ projectId: 'p1', documentId: 'd1', commentId: 'c1', userIds: ids })).resolves.toBeUndefined();
    expect(host.calls[1]).toEqual({ cmd: 'server_notify_mentions', args: { input: { projectId: 'p1', documentId: 'd1', commentId: 'c1', userIds: ids, language: 'en' } } });
    expect((host.calls[1]?.args.input as { userIds: unknown }).userIds).not.toBe(ids);
    host.fail('server_withdraw', { code: 'storage', message: 'Platte voll' });
    await expect(server.withdraw('s1')).rejects.toMatchObject({ name: 'ServerError', code: 'internal', message: 'Platte voll' });
  });

  it('teamMembers checks the member list', async () => {
    const { host, server } = service();
    host.reply('server_team_members', [{ id: 'u1', name: 'Ada', role: 'x' }]);
    await expect(server.teamMembers('t1')).resolves.toEqual([{ id: 'u1', name: 'Ada' }]);
    host.reply('server_team_members', [{ id: 'u1' }]);
    await expect(server.teamMembers('t1')).rejects.toMatchObject({ code: 'internal', message: 'Unerwartete Antwort von server_team_members.' });
  });
});
