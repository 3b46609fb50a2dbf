import { describe, expect, it } from 'vitest';
import { fakeBridge } from '../../shell/testing/fakeBridge';
import { createProofService, invalidProofMessage, invalidStampMessage } from './proofService';

const hash = 'a'.repeat(64);
const stamp = { id: 's1', projectId: 'p1', documentId: 'd1', hash, words: 3, characters: 12, receivedAt: '2026-05-01T10:00:00.000Z' };
const page = { id: 'pr1', projectId: 'p1', documentId: 'd1', url: 'https://x.invalid/p/pr1', title: null, author: 'Ada', createdAt: 'c' };

function service() {
  const { host, bridge } = fakeBridge();
  return { host, proof: createProofService(bridge) };
}

describe('stamp', () => {
  const good = { projectId: 'p1', documentId: 'd1', hash, words: 0, characters: 100_000_000 };

  it('sends only the named fields and reads the stamp', async () => {
    const { host, proof } = service();
    host.reply('proof_stamp', { ...stamp, extra: true });
    await expect(proof.stamp({ ...good, version: 'v1' } as typeof good)).resolves.toEqual(stamp);
    expect(host.calls).toEqual([{ cmd: 'proof_stamp', args: { input: good } }]);
  });

  it.each([
    ['a hash in upper case', { hash: 'A'.repeat(64) }],
    ['a hash of 63 digits', { hash: 'a'.repeat(63) }],
    ['words 100,000,001', { words: 100_000_001 }],
    ['words 1.5', { words: 1.5 }],
    ['characters -1', { characters: -1 }],
    ['a project id with a blank', { projectId: 'p 1' }],
    ['a document id of 101 characters', { documentId: 'd'.repeat(101) }],
  ])('refuses %s without invoking anything', async (_name, change) => {
    const { host, proof } = service();
    await expect(proof.stamp({ ...good, ...change })).rejects.toMatchObject({
      name: 'ServerError',
      code: 'invalid_input',
      message: invalidStampMessage,
    });
    expect(host.calls).toEqual([]);
  });

  it('refuses a reply whose words are a text, naming proof_stamp', async () => {
    const { host, proof } = service();
    host.reply('proof_stamp', { ...stamp, words: '3' });
    await expect(proof.stamp(good)).rejects.toMatchObject({ code: 'internal', message: 'Unerwartete Antwort von proof_stamp.' });
  });

  it('passes on the command failure as a server error', async () => {
    const { host, proof } = service();
    host.fail('proof_stamp', { code: 'rate_limited', message: 'Genug' });
    await expect(proof.stamp(good)).rejects.toMatchObject({ name: 'ServerError', code: 'rate_limited', message: 'Genug' });
  });
});

describe('create', () => {
  it.each([
    ['a trimmed title', '  Nachtzug \n', 'Nachtzug'],
    ['three blanks as null', '   ', null],
    ['no title', null, null],
    ['200 characters after trimming', ` ${'ä'.repeat(200)} `, 'ä'.repeat(200)],
  ])('sends %s', async (_name, title, sent) => {
    const { host, proof } = service();
    host.reply('proof_create', { ...page, stamps: [stamp] });
    await expect(proof.create({ projectId: 'p1', documentId: 'd1', title, showName: true })).resolves.toEqual({ ...page, stamps: [stamp] });
    expect(host.calls).toEqual([{ cmd: 'proof_create', args: { input: { projectId: 'p1', documentId: 'd1', title: sent, showName: true } } }]);
  });

  it.each([
    ['a title of 201 characters', { title: 't'.repeat(201) }],
    ['a malformed document id', { documentId: 'd/1' }],
  ])('refuses %s without invoking anything', async (_name, change) => {
    const { host, proof } = service();
    const request = { projectId: 'p1', documentId: 'd1', title: null, showName: false, ...change };
    await expect(proof.create(request)).rejects.toMatchObject({ code: 'invalid_input', message: invalidProofMessage });
    expect(host.calls).toEqual([]);
  });
});

describe('the reading operations', () => {
  it('check their replies as lists and pages', async () => {
    const { host, proof } = service();
    host.reply('proof_stamps', [stamp]);
    host.reply('proof_list', [{ ...page, stampCount: 1 }]);
    host.reply('proof_load', { ...page, stamps: [] });
    await expect(proof.stamps('p1', 'd1')).resolves.toEqual([stamp]);
    await expect(proof.list('p1', 'd1')).resolves.toEqual([{ ...page, stampCount: 1 }]);
    await expect(proof.load('pr1')).resolves.toEqual({ ...page, stamps: [] });
    expect(host.calls.map((call) => call.args)).toEqual([{ projectId: 'p1', documentId: 'd1' }, { projectId: 'p1', documentId: 'd1' }, { id: 'pr1' }]);
  });

  it.each<[command: string, reply: unknown, name: string]>([
    ['proof_list', { ...page, stampCount: 1 }, 'a page instead of a list'],
    ['proof_list', [{ ...page, stampCount: -1 }], 'a negative stamp count'],
    ['proof_load', { ...page, stamps: null }, 'stamps null'],
    ['proof_stamps', [{ ...stamp, receivedAt: 5 }], 'a time as a number'],
  ])('%s refuses %j (%s)', async (command, reply) => {
    const { host, proof } = service();
    host.reply(command, reply);
    const call = command === 'proof_load' ? proof.load('pr1') : command === 'proof_list' ? proof.list('p1', 'd1') : proof.stamps('p1', 'd1');
    await expect(call).rejects.toMatchObject({ code: 'internal', message: `Unerwartete Antwort von ${command}.` });
  });

  it('withdraw gives nothing whatever the command answers', async () => {
    const { host, proof } = service();
    host.reply('proof_withdraw', { anything: 1 });
    await expect(proof.withdraw('pr1')).resolves.toBeUndefined();
    expect(host.calls).toEqual([{ cmd: 'proof_withdraw', args: { id: 'pr1' } }]);
  });
});
