// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, fakePlatform, render, settle, type Rendered } from '../../app/testSupport';
import type { SaveFileRequest } from '../../shell/platformAdapter';
import type { SnapshotInfo } from '../../shell/records';
import type { StampTracking } from '../stampTracking';
import type { ProofService } from './proofService';
import { checkFileName, VersionProof } from './VersionProof';

let view: Rendered | undefined;
afterEach(async () => {
  await view?.unmount();
  view = undefined;
});

const key = 'p1/d1';
const hash = 'e'.repeat(64);
const createdAt = new Date(2026, 4, 1, 9, 5).getTime();
const info: SnapshotInfo = { id: 'v1', documentId: 'd1', kind: 'manual', label: '', revision: 1, createdAt, byteSize: 9 };
const contentJson = '{"formatVersion":1,"ä":"😀"}\r\n';
const stamp = { id: 's1', projectId: 'p1', documentId: 'd1', hash, words: 1, characters: 2, receivedAt: '2026-05-01T07:06:07.000Z' };

async function mount(options: { stamps?: unknown; waiting?: boolean; signedIn?: boolean; listed?: (typeof stamp)[]; manifest?: unknown }) {
  const saveFile = vi.fn(async (request: SaveFileRequest) => ({ saved: true as const, fileName: request.suggestedName }));
  const proof = { stamps: vi.fn(async () => options.listed ?? []) } as unknown as ProofService;
  const stamps: StampTracking =
    options.stamps === null
      ? {}
      : { [key]: { since: 0, seen: createdAt, last: createdAt, waiting: options.waiting ? [{ version: 'v1', at: createdAt, hash, words: 1, characters: 2 }] : [] } };
  const harness = await frameHarness({
    proof,
    platform: fakePlatform({ saveFile }),
    settings: { 'proof.stamps': stamps },
    status: options.signedIn === false ? { user: null, expired: false } : undefined,
  });
  if (options.manifest) act(() => harness.stores.workspace.setState({ projectId: 'p1', manifest: options.manifest as never }));
  view = await render(
    harness.wrap(<VersionProof projectId="p1" documentId="d1" title="Nacht/Zug" info={info} version={{ contentJson, hash }} busy={false} />),
  );
  await settle();
  return { saveFile, proof, text: () => view!.container.textContent ?? '' };
}

describe('the versions dialog’s proof line', () => {
  it.each([
    ['a stamp of the service with the version’s hash', { listed: [stamp] }, 'Zeitstempel vom Server: 2026-05-01 07:06:07 UTC'],
    ['a waiting stamp of the version', { waiting: true, listed: [{ ...stamp, hash: 'f'.repeat(64) }] }, 'Der Zeitstempel wartet darauf, gesendet zu werden.'],
    ['neither', { listed: [{ ...stamp, hash: 'f'.repeat(64) }] }, 'Diese Fassung hat keinen Zeitstempel.'],
  ])('shows %s', async (_name, options, line) => {
    const { text } = await mount(options);
    expect(text()).toContain(line);
  });

  it('shows no line and asks the service nothing for a script that is not stamped, nor while signed out', async () => {
    const off = await mount({ stamps: null });
    expect(off.proof.stamps).not.toHaveBeenCalled();
    expect(off.text()).not.toContain('Zeitstempel');
    await view!.unmount();
    const signedOut = await mount({ signedIn: false });
    expect(signedOut.proof.stamps).not.toHaveBeenCalled();
    expect(signedOut.text()).toContain('Diese Fassung hat keinen Zeitstempel.');
  });

  it('names the check file after the episode’s title now, not the one its title page was made with', async () => {
    const renamed = {
      id: 'p1',
      title: 'Die Fähre',
      documents: [{ id: 'd1', title: 'Pilot Night' }],
      seasons: [{ id: 's1', number: 1, title: '', episodes: [{ id: 'ep1', number: 1, title: 'Pilot Night', documentId: 'd1' }] }],
      trash: [],
    };
    const { saveFile } = await mount({ manifest: renamed });
    const button = [...view!.container.querySelectorAll('button')].find((node) => node.textContent === 'Prüfdatei speichern')!;
    await act(async () => button.click());
    await settle();
    expect(saveFile.mock.calls[0]![0].suggestedName).toBe('Prüfdatei Pilot Night 2026-05-01 0905.json');
  });

  it('saves the check file byte for byte under the title and the version’s local time', async () => {
    const { saveFile, text } = await mount({});
    const button = [...view!.container.querySelectorAll('button')].find((node) => node.textContent === 'Prüfdatei speichern')!;
    await act(async () => button.click());
    await settle();
    const [request] = saveFile.mock.calls[0]!;
    expect(new TextDecoder().decode(request.data)).toBe(contentJson);
    expect([...request.data]).toEqual([...new TextEncoder().encode(contentJson)]);
    expect(request.suggestedName).toBe('Prüfdatei NachtZug 2026-05-01 0905.json');
    expect(request.type).toEqual({ name: 'JSON-Datei', extensions: ['json'] });
    expect(text()).toContain('Gespeichert: Prüfdatei NachtZug 2026-05-01 0905.json');
  });

  it('falls back to "check" for a name with nothing left', () => {
    expect(checkFileName(() => ' ... ', 'x', createdAt)).toBe('check.json');
  });
});
