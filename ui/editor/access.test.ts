import { describe, expect, it } from 'vitest';
import {
  projectAccess,
  currentAuthor,
  isOwn,
  mayDecideSuggestion,
  mayDeleteComment,
  mayDismissSuggestion,
  mayUnlockLine,
  mayWithdrawSuggestion,
} from './access';

describe('access to shared records', () => {
  // role, user id, author id → own, delete comment, unlock, decide, withdraw, dismiss
  it.each([
    [null, '', '', true, true, true, true, true, true],
    [null, 'u1', 'u2', true, true, true, true, true, true],
    ['owner', 'u1', 'u2', false, true, true, true, false, true],
    ['admin', 'u1', 'u2', false, true, true, true, false, true],
    ['admin', 'u1', 'u1', true, true, true, true, true, true],
    ['write', 'u1', 'u1', true, true, true, true, true, true],
    ['write', 'u1', 'u2', false, false, false, true, false, true],
    ['write', '', '', false, false, false, true, false, true],
    ['comment', 'u1', 'u1', true, true, false, false, true, true],
    ['comment', 'u1', 'u2', false, false, false, false, false, false],
    ['read', 'u1', 'u1', true, false, false, false, false, false],
    ['guest', 'u1', 'u1', true, false, false, false, false, false],
  ] as const)('role %s, user %j, author %j', (role, user, author, own, del, unlock, decide, withdraw, dismiss) => {
    const access = projectAccess(role);
    expect([
      isOwn(access, user, author),
      mayDeleteComment(access, user, author),
      mayUnlockLine(access, user, author),
      mayDecideSuggestion(access),
      mayWithdrawSuggestion(access, user, author),
      mayDismissSuggestion(access, user, author),
    ]).toEqual([own, del, unlock, decide, withdraw, dismiss]);
  });

  it('derives edit and comment rights from the role', () => {
    expect(['read', 'comment', 'write', 'admin', 'owner', null].map((role) => projectAccess(role))).toEqual([
      { role: 'read', canEdit: false, canComment: false },
      { role: 'comment', canEdit: false, canComment: true },
      { role: 'write', canEdit: true, canComment: true },
      { role: 'admin', canEdit: true, canComment: true },
      { role: 'owner', canEdit: true, canComment: true },
      { role: null, canEdit: true, canComment: true },
    ]);
  });

  it('takes the author from the account, else the configured name without an id', () => {
    expect(currentAuthor({ id: 'a1', name: 'Alex' }, 'Kim')).toEqual({ name: 'Alex', id: 'a1' });
    expect(currentAuthor(null, '  Kim ')).toEqual({ name: 'Kim', id: '' });
  });
});
