import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { mayDeleteComment, mayWrite, ownedCount, projectAccess, roleAtLeast, type CloudRole } from './roles';
import { readCachedRole, readCachedTeam, rememberRole, rememberTeam, roleCacheKey, teamCacheKey } from './roleCache';

describe('roles', () => {
  it.each<[string, CloudRole, boolean]>([
    ['read', 'read', true],
    ['read', 'comment', false],
    ['comment', 'comment', true],
    ['write', 'comment', true],
    ['write', 'admin', false],
    ['owner', 'admin', true],
    ['admin', 'owner', false],
    ['guest', 'read', false],
  ])('%s at least %s is %s', (role, min, expected) => {
    expect(roleAtLeast(role, min)).toBe(expected);
  });

  it('gives each role its rights; null grants everything, an unknown role nothing', () => {
    expect([null, 'read', 'comment', 'write', 'admin', 'owner', 'guest'].map((role) => projectAccess(role))).toEqual([
      { role: null, canEdit: true, canComment: true },
      { role: 'read', canEdit: false, canComment: false },
      { role: 'comment', canEdit: false, canComment: true },
      { role: 'write', canEdit: true, canComment: true },
      { role: 'admin', canEdit: true, canComment: true },
      { role: 'owner', canEdit: true, canComment: true },
      { role: 'guest', canEdit: false, canComment: false },
    ]);
  });

  // role, user, author → may delete
  it.each<[string | null, string, string, boolean]>([
    [null, '', '', true],
    ['owner', 'u1', 'u2', true],
    ['admin', 'u1', '', true],
    ['write', 'u1', 'u1', true],
    ['write', 'u1', 'u2', false],
    ['write', '', '', false],
    ['comment', 'u1', 'u1', true],
    ['read', 'u1', 'u1', false],
  ])('deleting a comment as %s (user %j, author %j): %s', (role, user, author, expected) => {
    expect(mayDeleteComment(projectAccess(role), user, author)).toBe(expected);
  });

  const docs = ['structure', 'project', 'document:d1', 'comments:d1', 'chat:p1'];
  it.each<[string | null, boolean[]]>([
    [null, [true, true, true, true, true]],
    ['read', [false, false, false, false, true]],
    ['comment', [false, false, false, true, true]],
    ['write', [true, true, true, true, true]],
    ['owner', [true, true, true, true, true]],
  ])('the documents %s may write', (role, expected) => {
    expect(docs.map((name) => mayWrite(role, name))).toEqual(expected);
  });

  it('counts owned projects by `owned`, else by the owner role of the listed ones', () => {
    const projects = [{ role: 'owner' }, { role: 'write' }, { role: 'owner' }, { role: 'read' }] as never[];
    expect(ownedCount({ owned: 1, projects })).toBe(1);
    expect(ownedCount({ owned: 0, projects })).toBe(0);
    expect(ownedCount({ owned: null, projects })).toBe(2);
    expect(ownedCount({ projects })).toBe(2);
  });
});

describe('the role and team caches', () => {
  let stored: Map<string, string>;
  let failing: 'none' | 'read' | 'write';

  beforeEach(() => {
    stored = new Map();
    failing = 'none';
    vi.stubGlobal('window', {
      localStorage: {
        getItem: (key: string) => {
          if (failing === 'read') throw new Error('denied');
          return stored.get(key) ?? null;
        },
        setItem: (key: string, value: string) => {
          if (failing === 'write') throw new Error('quota');
          stored.set(key, value);
        },
      },
    });
  });
  afterEach(() => vi.unstubAllGlobals());

  it('remembers roles but never the owner, whose entry it removes', () => {
    rememberRole('p1', 'comment');
    rememberRole('p2', 'admin');
    expect([readCachedRole('p1'), readCachedRole('p2'), readCachedRole('p3')]).toEqual(['comment', 'admin', null]);
    rememberRole('p1', 'owner');
    expect(readCachedRole('p1')).toBeNull();
    expect(JSON.parse(stored.get(roleCacheKey)!)).toEqual({ p2: 'admin' });
    rememberRole('p2', null);
    expect(JSON.parse(stored.get(roleCacheKey)!)).toEqual({});
  });

  it('remembers teams and forgets them on null', () => {
    rememberTeam('p1', 't1');
    rememberTeam('p2', 't2');
    rememberTeam('p2', null);
    expect([readCachedTeam('p1'), readCachedTeam('p2')]).toEqual(['t1', null]);
  });

  it.each([
    ['text that is no JSON', '{nope'],
    ['a JSON number', '7'],
    ['JSON null', 'null'],
    ['a JSON text', '"read"'],
  ])('reads a cache holding %s as empty and replaces it on the next write', (_name, text) => {
    stored.set(roleCacheKey, text);
    stored.set(teamCacheKey, text);
    expect([readCachedRole('p1'), readCachedTeam('p1')]).toEqual([null, null]);
    rememberRole('p1', 'read');
    rememberTeam('p1', 't1');
    expect(JSON.parse(stored.get(roleCacheKey)!)).toEqual({ p1: 'read' });
    expect(JSON.parse(stored.get(teamCacheKey)!)).toEqual({ p1: 't1' });
  });

  it('ignores entries that are no role or no team id', () => {
    stored.set(roleCacheKey, JSON.stringify({ p1: 'guest', p2: 3, p3: 'write' }));
    stored.set(teamCacheKey, JSON.stringify({ p1: '', p2: 3, p3: 't3' }));
    expect(['p1', 'p2', 'p3'].map(readCachedRole)).toEqual([null, null, 'write']);
    expect(['p1', 'p2', 'p3'].map(readCachedTeam)).toEqual([null, null, 't3']);
  });

  it('never fails when the storage throws', () => {
    failing = 'read';
    expect(readCachedRole('p1')).toBeNull();
    expect(() => rememberRole('p1', 'read')).not.toThrow();
    failing = 'write';
    expect(() => rememberTeam('p1', 't1')).not.toThrow();
    failing = 'none';
    expect(readCachedTeam('p1')).toBeNull();
  });
});
