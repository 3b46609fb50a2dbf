import { createHash } from 'node:crypto';
import { describe, expect, it, vi } from 'vitest';
import { serializeContent } from '../../screenplay/content';
import { titledScript } from '../../screenplay/layout/fixtures';
import type { SnapshotContent } from '../../shell/records';
import { loadVersion, restoreVersion, totalsLine, versionTotals, type RestoreSteps } from './versions';

const info = { id: 's1', documentId: 'd1', kind: 'manual' as const, label: '', revision: 3, createdAt: 1, byteSize: 10 };
const snapshot = (contentJson: string): SnapshotContent => ({ info, contentJson, contentVersion: 1 });

describe('loading a version', () => {
  it('gives the plain text without title page and scene numbers, the totals and the hash', async () => {
    const json = serializeContent(titledScript);
    const loaded = await loadVersion(async () => snapshot(json), 's1');
    expect(loaded).toMatchObject({ state: 'ready', totals: { scenes: 1, pages: 1, words: versionTotals(titledScript).words } });
    if (loaded.state !== 'ready') throw new Error('not ready');
    expect(loaded.text.startsWith('INT. HARBOUR OFFICE - NIGHT\n')).toBe(true);
    expect(loaded.text).not.toContain('THE LAST FERRY');
    expect(loaded.hash).toBe(createHash('sha256').update(json, 'utf8').digest('hex'));
  });

  it.each<[string, () => Promise<SnapshotContent>, string]>([
    ['content that does not parse', async () => snapshot('{"formatVersion":1'), 'invalid_json'],
    ['a newer format', async () => snapshot('{"formatVersion":2}'), 'unsupported_version'],
    ['a failed read', async () => Promise.reject(new Error('Speicherfehler: weg')), 'Speicherfehler: weg'],
  ])('fails for %s', async (_name, read, message) => {
    expect(await loadVersion(read, 's1')).toEqual({ state: 'failed', message });
  });

  it('writes the totals with the current values where they differ', () => {
    const text = (key: string, count: number) => `${count} ${key}`;
    const now = (value: string) => `jetzt ${value}`;
    expect(totalsLine({ scenes: 3, pages: 2, words: 100 }, { scenes: 3, pages: 4, words: 120 }, text, now)).toBe(
      '3 scenes · 2 pages (jetzt 4 pages) · 100 words (jetzt 120 words)',
    );
  });
});

describe('restoring a version', () => {
  function steps(overrides: Partial<RestoreSteps> = {}) {
    const calls: string[] = [];
    const all: RestoreSteps = {
      canEdit: true,
      read: async () => snapshot(serializeContent(titledScript)),
      flush: async () => void calls.push('flush'),
      keepCurrent: async () => void calls.push('keep'),
      replaceElements: (elements) => (calls.push(`replace ${elements.length}`), true),
      writeTitlePage: (titlePage) => void calls.push(`title ${titlePage.title}`),
      setLastSnapshotAt: () => void calls.push('stamp'),
      ...overrides,
    };
    return { all, calls };
  }

  it('keeps the current state first, then replaces the content and the title page', async () => {
    const { all, calls } = steps();
    await restoreVersion(all, 's1');
    expect(calls).toEqual(['flush', 'keep', 'replace 6', 'title The Last Ferry', 'stamp']);
  });

  it('writes no title page when nothing changed, and nothing without edit rights', async () => {
    const unchanged = steps({ replaceElements: () => false });
    await restoreVersion(unchanged.all, 's1');
    expect(unchanged.calls).toEqual(['flush', 'keep']);
    const read = vi.fn(async () => snapshot('{}'));
    const viewer = steps({ canEdit: false, read });
    await restoreVersion(viewer.all, 's1');
    expect(viewer.calls).toEqual([]);
    expect(read).not.toHaveBeenCalled();
  });

  it('refuses a version that does not parse before changing anything', async () => {
    const broken = steps({ read: async () => snapshot('not json') });
    await expect(restoreVersion(broken.all, 's1')).rejects.toMatchObject({ code: 'invalid_input', message: 'version: invalid_json' });
    expect(broken.calls).toEqual([]);
  });
});
