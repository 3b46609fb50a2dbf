import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createContent, serializeContent } from '../screenplay/content';
import type { ScriptElement } from '../screenplay/contentSchema';
import {
  addWaitingStamps,
  noWebCryptoMessage,
  removeWaitingStamp,
  selectVersionsToStamp,
  sha256Hex,
  startStamping,
  stopStamping,
  waitingStamps,
  type ScriptStamping,
  type StampTracking,
  type WaitingStamp,
} from './stampTracking';
import { fingerprintVersion } from './contentRecords';

const key = 'p1/d1';
const other = 'p1/d2';
const hash = 'b'.repeat(64);
const stamp = (version: string, at: number): WaitingStamp => ({ version, at, hash, words: 1, characters: 4 });

function contentOf(elements: ScriptElement[]) {
  return { ...createContent('Nachtzug', 'de', 'screenplay-a4'), elements };
}
const action = (id: string, ...texts: string[]): ScriptElement =>
  ({ id, type: 'action', content: texts.map((text) => ({ text })) }) as ScriptElement;

describe('sha256Hex', () => {
  let folder: string | null = null;
  afterEach(() => {
    if (folder) rmSync(folder, { recursive: true, force: true });
    folder = null;
    vi.unstubAllGlobals();
  });

  it.each([
    ['umlauts', 'Grüße aus Köln'],
    ['an emoji', 'Szene 😀 eins'],
    ['CR LF', 'eins\r\nzwei'],
    ['a final line feed', '{"a":1}\n'],
    ['the empty text', ''],
  ])('of %s equals sha256sum of the same bytes', async (_name, text) => {
    folder = mkdtempSync(join(tmpdir(), 'qh-sha-'));
    const file = join(folder, 'check.json');
    writeFileSync(file, text, 'utf8');
    const expected = execFileSync('sha256sum', [file], { encoding: 'utf8' }).split(' ')[0];
    await expect(sha256Hex(text)).resolves.toBe(expected);
  });

  it('fails without Web Crypto', async () => {
    vi.stubGlobal('crypto', undefined);
    await expect(sha256Hex('x')).rejects.toThrow(noWebCryptoMessage);
  });
});

describe('fingerprintVersion', () => {
  it('hashes the text as given and counts the document it reads as', async () => {
    const json = serializeContent(contentOf([action('a', 'Zwei Wörter')]));
    const spaced = json.replace('{', '{ ');
    const [plain, withBlank] = await Promise.all([fingerprintVersion(json), fingerprintVersion(spaced)]);
    expect(plain).toEqual({ hash: await sha256Hex(json), words: 2, characters: 11 });
    expect(withBlank?.hash).toBe(await sha256Hex(spaced));
    expect(withBlank?.hash).not.toBe(plain?.hash);
  });

  it.each([['not JSON', '{'], ['no document', '{"formatVersion":1}'], ['a later format', '{"formatVersion":2,"meta":{},"elements":[]}']])(
    'gives null for %s',
    async (_name, text) => {
      await expect(fingerprintVersion(text)).resolves.toBeNull();
    },
  );
});

describe('switching stamping', () => {
  it('starts a fresh entry once and stops it with its waiting stamps', () => {
    const started = startStamping({}, key, 1000);
    expect(started).toEqual({ [key]: { since: 1000, seen: 1000, last: null, waiting: [] } });
    expect(startStamping(started, key, 2000)).toBe(started);
    expect(startStamping(started, 'not a key', 2000)).toBe(started);
    const withStamp = addWaitingStamps(started, key, { seen: 1500, last: 1500 }, [stamp('v1', 1500)]);
    expect(stopStamping(withStamp, key)).toEqual({});
    expect(stopStamping(started, other)).toBe(started);
  });
});

describe('selectVersionsToStamp', () => {
  const at = (hours: number, minutes: number) => Date.UTC(2026, 4, 1, hours, minutes);
  const state = (extra: Partial<ScriptStamping>): ScriptStamping => ({ since: at(9, 0), seen: at(10, 0), last: at(10, 0), waiting: [], ...extra });
  const auto1030 = { id: 'a1', kind: 'auto', createdAt: at(10, 30) };
  const manual1045 = { id: 'm1', kind: 'manual', createdAt: at(10, 45) };
  const auto1105 = { id: 'a2', kind: 'auto', createdAt: at(11, 5) };

  it('stamps every kept version and automatic ones at most once an hour after the last', () => {
    expect(selectVersionsToStamp(state({}), [auto1105, manual1045, auto1030])).toEqual({
      stamp: [manual1045],
      seen: at(11, 5),
      last: at(10, 45),
    });
    expect(selectVersionsToStamp(state({}), [auto1105, auto1030])).toEqual({ stamp: [auto1105], seen: at(11, 5), last: at(11, 5) });
  });

  it('selects the first candidate after switching on, whatever its kind, and nothing before it', () => {
    const fresh = state({ since: at(10, 20), seen: at(10, 20), last: null });
    const before = { id: 'old', kind: 'manual', createdAt: at(10, 10) };
    expect(selectVersionsToStamp(fresh, [before, auto1030, auto1105])).toEqual({ stamp: [auto1030], seen: at(11, 5), last: at(10, 30) });
  });

  it('never looks at a version again once seen', () => {
    expect(selectVersionsToStamp(state({ seen: at(11, 5) }), [manual1045, auto1105])).toEqual({ stamp: [], seen: at(11, 5), last: at(10, 0) });
  });
});

describe('waiting stamps', () => {
  const base: StampTracking = { [key]: { since: 0, seen: 10, last: 10, waiting: [stamp('v1', 10)] }, [other]: { since: 0, seen: 0, last: null, waiting: [] } };

  it('adds new stamps in time order, keeps a waiting version once and advances seen and last', () => {
    const next = addWaitingStamps(base, key, { seen: 40, last: 30 }, [stamp('v3', 30), stamp('v1', 10), stamp('v0', 5)]);
    expect(next[key]).toEqual({ since: 0, seen: 40, last: 30, waiting: [stamp('v0', 5), stamp('v1', 10), stamp('v3', 30)] });
    expect(next[other]).toBe(base[other]);
  });

  it('keeps the newest 100', () => {
    const many = Array.from({ length: 120 }, (_, i) => stamp(`v${i + 2}`, 100 + i));
    const next = addWaitingStamps(base, key, { seen: 300, last: 300 }, many);
    expect(next[key]!.waiting).toHaveLength(100);
    expect(next[key]!.waiting[0]!.version).toBe('v22');
  });

  it.each<[string, StampTracking, string, { seen: number; last: number | null }, WaitingStamp[]]>([
    ['nothing new', base, key, { seen: 5, last: null }, []],
    ['only a stamp already waiting', base, key, { seen: 10, last: 10 }, [stamp('v1', 10)]],
    ['a script stamping was switched off for', base, 'p1/gone', { seen: 99, last: 99 }, [stamp('v9', 99)]],
  ])('gives the same value back for %s', (_name, tracking, script, selection, stamps) => {
    expect(addWaitingStamps(tracking, script, selection, stamps)).toBe(tracking);
  });

  it('removes a stamp by its version, the same value back when it is not waiting', () => {
    expect(removeWaitingStamp(base, key, 'v1')[key]!.waiting).toEqual([]);
    expect(removeWaitingStamp(base, key, 'v2')).toBe(base);
    expect(removeWaitingStamp(base, 'p1/gone', 'v1')).toBe(base);
  });

  it('lists the stamps of one script or of all in the object order', () => {
    const two = addWaitingStamps(base, other, { seen: 50, last: 50 }, [stamp('w1', 50)]);
    expect(waitingStamps(two, null)).toEqual([
      { script: key, stamp: stamp('v1', 10) },
      { script: other, stamp: stamp('w1', 50) },
    ]);
    expect(waitingStamps(two, other)).toEqual([{ script: other, stamp: stamp('w1', 50) }]);
    expect(waitingStamps(two, 'p1/gone')).toEqual([]);
  });
});
