import { describe, expect, it, vi } from 'vitest';
import { normalizeSettings } from '../../app/settings';
import { createContent, serializeContent } from '../../screenplay/content';
import { ServerError, type ServerErrorCode } from '../../shell/errors';
import type { SnapshotInfo } from '../../shell/records';
import { createSettingsStore } from '../../shell/settingsStore';
import { sha256Hex, startStamping, type StampTracking, type WaitingStamp } from '../stampTracking';
import type { StampRequest } from './proofService';
import { createStampUploader, refusedStampWarning, unreadableVersionWarning } from './stampUploader';

const key = 'p1/d1';
const hash = (c: string) => c.repeat(64);
const waiting = (version: string, at: number, h: string): WaitingStamp => ({ version, at, hash: hash(h), words: 1, characters: 2 });

function setup(tracking: StampTracking, answers: (request: StampRequest) => Promise<unknown> = async () => ({})) {
  const settings = createSettingsStore({ setSetting: async () => undefined }, { ...normalizeSettings({}, 1440), 'proof.stamps': tracking });
  const versions: SnapshotInfo[] = [];
  const contents = new Map<string, string>();
  const storage = {
    listSnapshots: vi.fn(async () => versions),
    loadSnapshot: vi.fn(async (_p: string, _d: string, id: string) => {
      const contentJson = contents.get(id);
      if (contentJson === undefined) throw new Error('gone');
      return { info: versions.find((v) => v.id === id)!, contentJson, contentVersion: 1 };
    }),
  };
  const stamp = vi.fn(answers);
  const log = { warn: vi.fn() };
  let online = true;
  const parts = { storage, proof: { stamp: stamp as never }, settings, canSend: () => online, log };
  const keep = (id: string, createdAt: number, kind: SnapshotInfo['kind'] = 'manual', text = id) => {
    versions.push({ id, documentId: 'd1', kind, label: '', revision: 1, createdAt, byteSize: 1 });
    const content = createContent('Nachtzug', 'de', 'screenplay-a4');
    contents.set(id, serializeContent({ ...content, elements: [{ id: 'e1', type: 'action', content: [{ text }] } as never] }));
  };
  return {
    settings,
    stamp,
    log,
    keep,
    contents,
    parts,
    setOnline: (value: boolean) => (online = value),
    waitingVersions: (script = key) => settings.getState().settings['proof.stamps'][script]?.waiting.map((s) => s.version) ?? [],
  };
}

const three: StampTracking = {
  [key]: { since: 0, seen: 100, last: 100, waiting: [waiting('v1', 10, 'a'), waiting('v2', 20, 'b')] },
  'p1/d2': { since: 0, seen: 100, last: 100, waiting: [waiting('w1', 30, 'c')] },
};
const failingFirst = (code: ServerErrorCode) => async (request: StampRequest) => {
  if (request.hash === hash('a')) throw new ServerError(code, 'nein');
  return {};
};

describe('send', () => {
  it('sends every script’s stamps in order and removes the accepted ones', async () => {
    const t = setup(three);
    await createStampUploader(key, t.parts).send();
    expect(t.stamp.mock.calls.map(([r]) => [r.projectId, r.documentId, r.hash])).toEqual([
      ['p1', 'd1', hash('a')],
      ['p1', 'd1', hash('b')],
      ['p1', 'd2', hash('c')],
    ]);
    expect(t.settings.getState().settings['proof.stamps']).toEqual({
      [key]: { ...three[key], waiting: [] },
      'p1/d2': { ...three['p1/d2'], waiting: [] },
    });
  });

  it.each<[ServerErrorCode, number, string[], string[], number]>([
    ['rate_limited', 1, ['v1', 'v2'], ['w1'], 0],
    ['network', 1, ['v1', 'v2'], ['w1'], 0],
    ['unauthorized', 1, ['v1', 'v2'], ['w1'], 0],
    ['forbidden', 3, [], [], 1],
    ['invalid_input', 3, [], [], 1],
    ['internal', 3, ['v1'], [], 0],
  ])('with %s for the first stamp: %i sent, waiting %j and %j, %i warnings', async (code, sent, first, second, warnings) => {
    const t = setup(three, failingFirst(code));
    await createStampUploader(key, t.parts).send();
    expect(t.stamp).toHaveBeenCalledTimes(sent);
    expect(t.waitingVersions()).toEqual(first);
    expect(t.waitingVersions('p1/d2')).toEqual(second);
    expect(t.log.warn).toHaveBeenCalledTimes(warnings);
    if (warnings) expect(t.log.warn).toHaveBeenCalledWith(refusedStampWarning, code);
  });

  it('sends nothing while signed out', async () => {
    const t = setup(three);
    t.setOnline(false);
    await createStampUploader(key, t.parts).send();
    expect(t.stamp).not.toHaveBeenCalled();
    expect(t.settings.getState().settings['proof.stamps']).toBe(three);
  });
});

describe('check', () => {
  it('turns the new versions into waiting stamps with their fingerprints and sends them', async () => {
    const t = setup(startStamping({}, key, 1000));
    t.keep('old', 900);
    t.keep('m1', 2000);
    t.keep('a1', 2500, 'auto');
    const sent: StampRequest[] = [];
    t.stamp.mockImplementation(async (request) => {
      sent.push(request);
      return {};
    });
    await createStampUploader(key, t.parts).check('p1', 'd1');
    expect(sent).toEqual([{ projectId: 'p1', documentId: 'd1', hash: await sha256Hex(t.contents.get('m1')!), words: 1, characters: 2 }]);
    expect(t.settings.getState().settings['proof.stamps'][key]).toEqual({ since: 1000, seen: 2500, last: 2000, waiting: [] });
  });

  it('keeps stamps made offline and sends them later; an unreadable version is only seen', async () => {
    const t = setup(startStamping({}, key, 1000));
    t.setOnline(false);
    t.keep('m1', 2000);
    t.keep('m2', 3000);
    t.contents.delete('m2');
    const uploader = createStampUploader(key, t.parts);
    await uploader.check('p1', 'd1');
    expect(t.waitingVersions()).toEqual(['m1']);
    expect(t.log.warn).toHaveBeenCalledWith(unreadableVersionWarning, expect.any(Error));
    expect(t.settings.getState().settings['proof.stamps'][key]!.seen).toBe(3000);
    t.setOnline(true);
    await uploader.send();
    expect(t.stamp).toHaveBeenCalledTimes(1);
    expect(t.waitingVersions()).toEqual([]);
  });

  it('with stamping off for this script still sends the stamps of others', async () => {
    const t = setup({ 'p1/d2': three['p1/d2']! });
    t.keep('m1', 2000);
    await createStampUploader(key, t.parts).check('p1', 'd1');
    expect(t.stamp).toHaveBeenCalledTimes(1);
    expect(t.parts.storage.listSnapshots).not.toHaveBeenCalled();
  });

  it('sends a new version once when two uploaders of the script check together', async () => {
    const t = setup(startStamping({}, key, 1000));
    t.keep('m1', 2000);
    let release = () => {};
    t.stamp.mockImplementation(() => new Promise((resolve) => (release = () => resolve({}))));
    const feed = createStampUploader(key, t.parts).check('p1', 'd1');
    const dialog = createStampUploader(key, t.parts).check('p1', 'd1');
    await vi.waitFor(() => expect(t.stamp).toHaveBeenCalledTimes(1));
    release();
    await Promise.all([feed, dialog]);
    expect(t.stamp).toHaveBeenCalledTimes(1);
    expect(t.waitingVersions()).toEqual([]);
  });

  it('ends with the listing failure, marks nothing as seen and sends nothing', async () => {
    const t = setup({ ...three, ...startStamping({}, 'p9/d9', 1000) });
    t.parts.storage.listSnapshots.mockRejectedValueOnce(new Error('kaputt'));
    const uploader = createStampUploader('p9/d9', t.parts);
    await expect(uploader.check('p9', 'd9')).rejects.toThrow('kaputt');
    expect(t.stamp).not.toHaveBeenCalled();
    // The queue goes on after a failure.
    await uploader.send();
    expect(t.stamp).toHaveBeenCalledTimes(3);
  });
});
