// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createStore } from 'zustand/vanilla';
import { normalizeSettings } from '../../app/settings';
import { createContent, serializeContent } from '../../screenplay/content';
import type { SnapshotInfo } from '../../shell/records';
import { createSettingsStore } from '../../shell/settingsStore';
import { WritingRecordSink } from '../writingRecord';
import { ServerError } from '../../shell/errors';
import { startWritingProofFeed, stampCheckIntervalMs } from './proofFeed';

const key = 'p1/d1';
// The digest runs outside the microtask queue: let real turns of the event loop pass.
const turn = () => new Promise((resolve) => setImmediate(resolve));
const settle = async () => {
  for (let i = 0; i < 10; i++) await turn();
};
// Under load the digest can take longer than a few turns: wait for what is expected, then settle.
const until = async (condition: () => boolean) => {
  for (let i = 0; i < 50_000 && !condition(); i++) await turn();
  await settle();
};
afterEach(() => vi.useRealTimers());

function feed(online = true) {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(10_000);
  const settings = createSettingsStore({ setSetting: async () => undefined }, normalizeSettings({}, 1440));
  const workspace = createStore(() => ({ lastSnapshotAt: null as number | null }));
  const account = createStore(() => ({ user: { id: 'u1', name: 'Ada', email: 'a@example.invalid' } as { id: string; name: string; email: string } | null, expired: false }));
  const versions: SnapshotInfo[] = [];
  const contentJson = serializeContent(createContent('Nachtzug', 'de', 'screenplay-a4'));
  const storage = {
    listSnapshots: vi.fn(async () => versions),
    loadSnapshot: vi.fn(async (_p: string, _d: string, id: string) => ({ info: versions.find((v) => v.id === id)!, contentJson, contentVersion: 1 })),
  };
  let reachable = online;
  const stamp = vi.fn(async () => {
    if (!reachable) throw new ServerError('network', 'offline');
    return {};
  });
  const sink = new WritingRecordSink();
  const stop = startWritingProofFeed({ projectId: 'p1', documentId: 'd1', sink, settings, workspace, account, server: { available: true, proof: { stamp: stamp as never } }, storage, log: { warn: vi.fn() } });
  const keep = (id: string, createdAt: number) => versions.push({ id, documentId: 'd1', kind: 'manual', label: '', revision: 1, createdAt, byteSize: 1 });
  const stampsSet = () => settings.getState().set('proof.stamps', { [key]: { since: 10_000, seen: 10_000, last: null, waiting: [] } });
  const waiting = () => settings.getState().settings['proof.stamps'][key]?.waiting.length ?? 0;
  return { settings, workspace, account, storage, stamp, sink, stop, keep, stampsSet, waiting, setReachable: (value: boolean) => (reachable = value) };
}

describe('WritingProofFeed', () => {
  it('checks when stamping is switched on and when a version is kept; sends again when the network is back', async () => {
    const f = feed(false);
    await settle();
    expect(f.storage.listSnapshots).not.toHaveBeenCalled();
    f.keep('m1', 11_000);
    f.stampsSet();
    await until(() => f.stamp.mock.calls.length > 0);
    expect(f.stamp).toHaveBeenCalledTimes(1);
    expect(f.waiting()).toBe(1);
    f.setReachable(true);
    window.dispatchEvent(new Event('online'));
    await until(() => f.waiting() === 0);
    expect(f.waiting()).toBe(0);
    f.keep('m2', 12_000);
    f.workspace.setState({ lastSnapshotAt: 12_000 });
    await until(() => f.stamp.mock.calls.length >= 3);
    expect(f.stamp).toHaveBeenCalledTimes(3);
    f.stop();
  });

  it('checks every two minutes and stops with the feed; the sink is inactive afterwards', async () => {
    const f = feed();
    f.stampsSet();
    await settle();
    const calls = f.storage.listSnapshots.mock.calls.length;
    vi.advanceTimersByTime(stampCheckIntervalMs);
    await settle();
    expect(f.storage.listSnapshots.mock.calls.length).toBe(calls + 1);
    expect(f.sink.active).toBe(true);
    f.stop();
    vi.advanceTimersByTime(stampCheckIntervalMs);
    await settle();
    expect(f.storage.listSnapshots.mock.calls.length).toBe(calls + 1);
    expect(f.sink.active).toBe(false);
  });

  it('sends nothing signed out and sends when the user signs in', async () => {
    const f = feed();
    f.account.setState({ user: null });
    f.keep('m1', 11_000);
    f.stampsSet();
    await settle();
    expect(f.stamp).not.toHaveBeenCalled();
    f.account.setState({ user: { id: 'u1', name: 'Ada', email: 'a@example.invalid' } });
    await until(() => f.stamp.mock.calls.length > 0);
    expect(f.stamp).toHaveBeenCalledTimes(1);
    f.stop();
  });
});
