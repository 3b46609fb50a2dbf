// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { frameHarness, render, settle, type Rendered } from '../../app/testSupport';
import type { Language } from '../../i18n/textService';
import { ServerError } from '../../shell/errors';
import type { TeamService } from '../../sendouts/teamService';
import type { CommentOperations, ShownThread } from './commentsSession';
import { CommentsPanel } from './CommentsPanel';

const ada = { id: 'u1', name: 'Ada', email: 'ada@example.invalid' };
const thread: ShownThread = {
  id: 't1',
  author: 'Bea',
  text: 'Zu lang?',
  createdAt: 0,
  resolved: false,
  replies: [],
  anchor: { from: 1, to: 4, quote: 'Regen' },
};

let view: Rendered | null = null;
afterEach(async () => {
  await view?.unmount();
  view = null;
  document.body.innerHTML = '';
});

function team(notify: TeamService['notifyMentions'] = vi.fn(async () => undefined)): TeamService {
  return {
    send: vi.fn(),
    sendouts: vi.fn(async () => []),
    withdraw: vi.fn(async () => undefined),
    teamMembers: vi.fn(async () => [
      { id: 'u1', name: 'Ada' },
      { id: 'u2', name: 'Bea Berg' },
      { id: 'u3', name: '<img src=x onerror=alert(1)>Cem' },
    ]),
    notifyMentions: notify,
  };
}

async function mount(options: { teamId?: string | null; service?: TeamService; language?: Language; comments?: ShownThread[] } = {}) {
  const service = options.service ?? team();
  const harness = await frameHarness({ team: service, status: { user: ada, expired: false }, ...(options.language ? { language: options.language } : {}) });
  act(() => harness.stores.workspace.setState({ projectId: 'p1', cloudTeamId: options.teamId === undefined ? 'crew' : options.teamId, session: { documentId: 'd1' } } as never));
  const state = { comments: options.comments ?? [thread], activeCommentIds: [], canComment: true };
  const store = { getState: () => state, subscribe: () => () => undefined };
  const operations = {
    addComment: vi.fn(() => 'c9'),
    replyComment: vi.fn(() => 'r9'),
    setCommentResolved: vi.fn(),
    deleteComment: vi.fn(),
    goToComment: vi.fn(),
    canDeleteComment: () => true,
    dispose: vi.fn(),
  } satisfies CommentOperations;
  view = await render(harness.wrap(<CommentsPanel store={store} operations={operations} access={{ role: 'comment', canEdit: false, canComment: true }} />));
  return { service, operations };
}

function type(area: HTMLTextAreaElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!;
  act(() => {
    area.focus();
    setter.call(area, text);
    area.setSelectionRange(text.length, text.length);
    area.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const key = (area: HTMLTextAreaElement, name: string) =>
  act(() => {
    area.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));
  });
const options = () => [...document.querySelectorAll('[role="option"]')];
const button = (name: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === name)!;
const press = (name: string) => act(() => button(name).click());

/** Mentions Bea in `area` through the member list. */
async function mentionBea(area: HTMLTextAreaElement, before: string) {
  type(area, `${before} @Be`);
  await settle();
  key(area, 'Enter');
  await settle();
}

describe('the comments panel with team members', () => {
  it('offers the team without the user, draws a name with markup as text, and notifies the stored comment', async () => {
    const { service, operations } = await mount();
    const composer = document.querySelector('textarea')!;
    expect(composer.placeholder).toBe('Was fällt dir an der Stelle auf? Mit @ erwähnst du jemanden aus dem Team.');
    type(composer, 'Frag @');
    await settle();
    expect(options().map((o) => o.textContent)).toEqual(['<img src=x onerror=alert(1)>Cem', 'Bea Berg']);
    expect(document.querySelector('img')).toBeNull();
    await mentionBea(composer, 'Frag');
    await act(async () => button('Kommentieren').click());
    await settle();
    expect(operations.addComment).toHaveBeenCalledWith('Frag @Bea Berg ', [{ userId: 'u2', name: 'Bea Berg' }]);
    expect(service.notifyMentions).toHaveBeenCalledExactlyOnceWith({ projectId: 'p1', documentId: 'd1', commentId: 'c9', userIds: ['u2'] });
    expect(service.teamMembers).toHaveBeenCalledTimes(1);
    expect(document.querySelector('[role="status"] p')).toBeNull();
  });

  it.each([
    ['rate_limited', 'de', 'Für heute sind genug Erwähnungen verschickt, diese ging nicht mehr hinaus. Dein Kommentar ist gespeichert.', 'Hinweis schließen'],
    ['network', 'en', 'Without a connection nobody was notified. Your comment is saved.', 'Dismiss notice'],
    ['forbidden', 'de', 'Die Erwähnten konnten nicht benachrichtigt werden. Dein Kommentar ist gespeichert.', 'Hinweis schließen'],
  ] as const)('shows the notice of %s in %s under the thread of a reply, until dismissed', async (code, language, text, dismiss) => {
    const { operations } = await mount({ service: team(vi.fn(async () => Promise.reject(new ServerError(code, 'm')))), language });
    await press(language === 'de' ? 'Antworten' : 'Reply');
    const reply = document.querySelectorAll('textarea')[1] as HTMLTextAreaElement;
    await mentionBea(reply, 'Ja,');
    await act(async () => button(language === 'de' ? 'Senden' : 'Send').click());
    await settle();
    expect(operations.replyComment).toHaveBeenCalledWith('t1', 'Ja, @Bea Berg ', [{ userId: 'u2', name: 'Bea Berg' }]);
    const notice = document.querySelector('[data-comment-id="t1"] [role="status"]');
    expect(notice?.querySelector('p')?.textContent).toBe(text);
    await press(dismiss);
    expect(document.querySelector('[data-comment-id="t1"] [role="status"]')).toBeNull();
  });

  it('without a team the fields are plain and nothing is notified', async () => {
    const { service, operations } = await mount({ teamId: null });
    const composer = document.querySelector('textarea')!;
    expect(composer.placeholder).toBe('Was fällt dir an der Stelle auf?');
    type(composer, 'Frag @Be');
    await settle();
    expect(options()).toEqual([]);
    await act(async () => button('Kommentieren').click());
    await settle();
    expect(operations.addComment).toHaveBeenCalledWith('Frag @Be', []);
    expect(service.teamMembers).not.toHaveBeenCalled();
    expect(service.notifyMentions).not.toHaveBeenCalled();
  });

  it('draws a peer’s 5 MB comment, name and quote in part, with its mention', async () => {
    const huge = 'Wort '.repeat(1_000_000);
    const long: ShownThread = {
      ...thread,
      author: `Bea ${huge}`,
      text: `@Bea Berg ${huge}`,
      mentions: [{ userId: 'u2', name: 'Bea Berg' }],
      replies: [{ id: 'r1', author: 'Cem', text: `Antwort ${huge}`, createdAt: 0 }],
      anchor: { from: 1, to: 4, quote: huge },
    };
    await mount({ comments: [long] });
    const drawn = document.querySelector('[data-comment-id="t1"]')!;
    expect(drawn.textContent!.length).toBeLessThan(20_000);
    expect(drawn.querySelector('[data-mention="u2"]')?.textContent).toBe('@Bea Berg');
    const texts = [...drawn.querySelectorAll('p')].map((p) => p.textContent!).filter((text) => text.includes('Wort Wort'));
    expect(texts.length).toBeGreaterThanOrEqual(3);
    for (const text of texts) expect(text).toMatch(/…/);
  });
});
