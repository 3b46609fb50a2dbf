import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import {
  addChatMessage,
  chatMessageItemIds,
  countUnreadChat,
  deleteChatMessage,
  editChatMessage,
  observeChat,
  readChatMessages,
  type NewChatMessage,
} from './chatDoc';

const ada = { userId: 'u-ada', name: 'Ada' };
const message = (overrides: Partial<NewChatMessage> = {}): NewChatMessage => ({
  id: 'm1',
  authorId: 'u1',
  author: 'Ben',
  text: 'Hallo',
  createdAt: 1000,
  mentions: [],
  ...overrides,
});

/** Counts the transactions that reach the document's update event. */
function updates(doc: Y.Doc): { count: number } {
  const seen = { count: 0 };
  doc.on('update', () => (seen.count += 1));
  return seen;
}

/** Sends every update of each document to the other. */
function exchange(a: Y.Doc, b: Y.Doc): void {
  Y.applyUpdate(b, Y.encodeStateAsUpdate(a, Y.encodeStateVector(b)));
  Y.applyUpdate(a, Y.encodeStateAsUpdate(b, Y.encodeStateVector(a)));
}

const stored = (doc: Y.Doc, id: string) => (doc.getMap('messages').get(id) as Y.Map<unknown>).toJSON();
const pair = '😀';

describe('addChatMessage', () => {
  it.each([
    ['2000 characters kept whole', 'a'.repeat(2000), 'a'.repeat(2000)],
    ['2001 cut to 2000', 'a'.repeat(2001), 'a'.repeat(2000)],
    ['a cut inside a surrogate pair drops its first half', `${'a'.repeat(1999)}${pair}`, 'a'.repeat(1999)],
    ['trimmed before the cut', `  ${'b'.repeat(2000)}  `, 'b'.repeat(2000)],
  ])('%s', (_name, text, expected) => {
    const doc = new Y.Doc();
    expect(addChatMessage(doc, message({ text }))).toBe(true);
    expect(stored(doc, 'm1').text).toBe(expected);
  });

  it.each([
    ['white space only', { text: ' \n\t ' }],
    ['a missing id', { id: '' }],
    ['a missing author id', { authorId: '' }],
  ])('%s answers false and writes nothing', (_name, overrides) => {
    const doc = new Y.Doc();
    const seen = updates(doc);
    expect(addChatMessage(doc, message(overrides))).toBe(false);
    expect(seen.count).toBe(0);
    expect(doc.getMap('messages').size).toBe(0);
  });

  it('writes one transaction with the author trimmed and cut, and mentions only when some are valid', () => {
    const doc = new Y.Doc();
    const seen = updates(doc);
    addChatMessage(doc, message({ author: `  ${'N'.repeat(70)} `, mentions: [{ userId: '', name: 'x' }] as never }));
    addChatMessage(doc, message({ id: 'm2', mentions: [ada, ada] }));
    expect(seen.count).toBe(2);
    expect(stored(doc, 'm1')).toEqual({ authorId: 'u1', author: 'N'.repeat(60), text: 'Hallo', createdAt: 1000, deleted: false });
    expect(stored(doc, 'm2').mentions).toEqual([ada]);
  });
});

describe('editChatMessage and deleteChatMessage', () => {
  const setUp = () => {
    const doc = new Y.Doc();
    addChatMessage(doc, message({ mentions: [ada], text: 'Hallo @Ada' }));
    addChatMessage(doc, message({ id: 'gone' }));
    deleteChatMessage(doc, 'gone', 'u1');
    doc.getMap('messages').set('flat', 'not a map');
    return doc;
  };
  const edit = (text: string) => ({ text, editedAt: 5000, mentions: [] });

  it.each([
    ['a missing entry', 'nope', 'u1', edit('neu')],
    ['an entry that is not a map', 'flat', 'u1', edit('neu')],
    ['another account', 'm1', 'u2', edit('neu')],
    ['a deleted message', 'gone', 'u1', edit('neu')],
    ['an empty new text', 'm1', 'u1', edit('   ')],
  ])('an edit of %s answers false without an update', (_name, id, account, change) => {
    const doc = setUp();
    const seen = updates(doc);
    expect(editChatMessage(doc, id, account, change)).toBe(false);
    expect(seen.count).toBe(0);
  });

  it.each([
    ['a missing entry', 'nope', 'u1'],
    ['another account', 'm1', 'u2'],
    ['a deleted message', 'gone', 'u1'],
  ])('a deletion of %s answers false without an update', (_name, id, account) => {
    const doc = setUp();
    const seen = updates(doc);
    expect(deleteChatMessage(doc, id, account)).toBe(false);
    expect(seen.count).toBe(0);
  });

  it('an unchanged text and mentions answer true without a transaction', () => {
    const doc = setUp();
    const seen = updates(doc);
    expect(editChatMessage(doc, 'm1', 'u1', { text: ' Hallo @Ada ', editedAt: 9, mentions: [ada] })).toBe(true);
    expect(seen.count).toBe(0);
    expect(stored(doc, 'm1').editedAt).toBeUndefined();
  });

  it('an edit sets text and time and removes the mentions when none are left', () => {
    const doc = setUp();
    const seen = updates(doc);
    expect(editChatMessage(doc, 'm1', 'u1', edit('Hallo zusammen'))).toBe(true);
    expect(seen.count).toBe(1);
    expect(stored(doc, 'm1')).toEqual({ authorId: 'u1', author: 'Ben', text: 'Hallo zusammen', createdAt: 1000, deleted: false, editedAt: 5000 });
  });

  it('a deletion leaves a tombstone, and a second one answers false', () => {
    const doc = setUp();
    editChatMessage(doc, 'm1', 'u1', { text: 'x @Ada', editedAt: 5000, mentions: [ada] });
    expect(deleteChatMessage(doc, 'm1', 'u1')).toBe(true);
    expect(stored(doc, 'm1')).toEqual({ authorId: 'u1', author: 'Ben', text: '', createdAt: 1000, deleted: true });
    expect(deleteChatMessage(doc, 'm1', 'u1')).toBe(false);
  });
});

describe('readChatMessages', () => {
  /** Writes a raw nested map, as a peer's client might. */
  const raw = (doc: Y.Doc, id: string, fields: Record<string, unknown>) => {
    const entry = new Y.Map<unknown>();
    for (const [key, value] of Object.entries(fields)) entry.set(key, value);
    doc.getMap('messages').set(id, entry);
  };

  it('reads what a peer stored through its limits', () => {
    const doc = new Y.Doc();
    raw(doc, 'big', { authorId: 'p', author: 'A'.repeat(80), text: 't'.repeat(3000), createdAt: 1e16, deleted: 'true' });
    raw(doc, 'text-time', { createdAt: '5', text: 'x', editedAt: -3 });
    raw(doc, 'nan', { createdAt: Number.NaN, deleted: true, text: 'still here', editedAt: 7, mentions: [ada] });
    raw(doc, 'late', { createdAt: 10, authorId: 7, mentions: [ada, { userId: 'x' }] });
    doc.getMap('messages').set('odd', 'plain');
    doc.getMap('messages').set('array', new Y.Array());
    const read = readChatMessages(doc);
    expect(read.map((entry) => entry.id)).toEqual(['big', 'nan', 'text-time', 'late']);
    expect(read[0]).toMatchObject({ author: 'A'.repeat(60), createdAt: 0, deleted: false });
    expect(read[0]!.text).toHaveLength(2000);
    expect(read[1]).toMatchObject({ text: '', deleted: true, editedAt: 0, mentions: [] });
    expect(read[2]).toMatchObject({ createdAt: 0, editedAt: 0, authorId: '', author: '' });
    expect(read[3]).toMatchObject({ authorId: '', text: '', mentions: [ada] });
  });

  it('orders concurrent writes by time, then id, the same on both documents', () => {
    const a = new Y.Doc();
    const b = new Y.Doc();
    addChatMessage(a, message({ id: 'b-id', createdAt: 2000 }));
    addChatMessage(b, message({ id: 'a-id', createdAt: 2000, authorId: 'u2' }));
    addChatMessage(b, message({ id: 'z-id', createdAt: 1500, authorId: 'u2' }));
    exchange(a, b);
    const order = ['z-id', 'a-id', 'b-id'];
    expect(readChatMessages(a).map((entry) => entry.id)).toEqual(order);
    expect(readChatMessages(b)).toEqual(readChatMessages(a));
  });
});

describe('readChatMessages after changes', () => {
  const peerEdits: [string, (doc: Y.Doc) => void, (read: ReturnType<typeof readChatMessages>) => unknown, unknown][] = [
    ['a nested field', (doc) => (doc.getMap('messages').get('m1') as Y.Map<unknown>).set('text', 'von außen'), (read) => read[0]!.text, 'von außen'],
    ['a new message', (doc) => addChatMessage(doc, message({ id: 'm2', createdAt: 2000 })), (read) => read.map((entry) => entry.id), ['m1', 'm2']],
    ['an entry replaced by a plain value', (doc) => doc.getMap('messages').set('m1', 'weg'), (read) => read.length, 0],
    ['an entry removed', (doc) => doc.getMap('messages').delete('m1'), (read) => read.length, 0],
    ['a mention list set', (doc) => (doc.getMap('messages').get('m1') as Y.Map<unknown>).set('mentions', [ada]), (read) => read[0]!.mentions, [ada]],
  ];
  it.each(peerEdits)('reads %s written by a peer after an earlier read', (_name, change, pick, expected) => {
    const mine = new Y.Doc();
    const peer = new Y.Doc();
    addChatMessage(mine, message());
    exchange(mine, peer);
    expect(readChatMessages(mine)).toHaveLength(1);
    change(peer);
    exchange(mine, peer);
    expect(pick(readChatMessages(mine))).toEqual(expected);
  });

  it('answers the same list while nothing changed', () => {
    const doc = new Y.Doc();
    addChatMessage(doc, message());
    const first = readChatMessages(doc);
    expect(readChatMessages(doc)).toBe(first);
    deleteChatMessage(doc, 'm1', 'u1');
    expect(readChatMessages(doc)).not.toBe(first);
    expect(readChatMessages(doc)[0]!.deleted).toBe(true);
  });
});

describe('chatMessageItemIds and observeChat', () => {
  it('names the same items on both documents, and an edit keeps them', () => {
    const a = new Y.Doc();
    const b = new Y.Doc();
    addChatMessage(a, message());
    addChatMessage(b, message({ id: 'm2', authorId: 'u2' }));
    exchange(a, b);
    const ids = chatMessageItemIds(a);
    expect(ids.get('m1')?.client).toBe(a.clientID);
    expect(ids.get('m2')?.client).toBe(b.clientID);
    expect(chatMessageItemIds(b)).toEqual(ids);
    editChatMessage(a, 'm1', 'u1', { text: 'anders', editedAt: 3, mentions: [] });
    exchange(a, b);
    expect(chatMessageItemIds(b)).toEqual(ids);
  });

  it('reports a change of a nested field and nothing after it was stopped', () => {
    const doc = new Y.Doc();
    addChatMessage(doc, message());
    let calls = 0;
    const stop = observeChat(doc, () => (calls += 1));
    editChatMessage(doc, 'm1', 'u1', { text: 'neu', editedAt: 3, mentions: [] });
    expect(calls).toBe(1);
    stop();
    deleteChatMessage(doc, 'm1', 'u1');
    expect(calls).toBe(1);
  });
});

describe('countUnreadChat', () => {
  const setUp = () => {
    const mine = new Y.Doc();
    const peer = new Y.Doc();
    addChatMessage(mine, message({ id: 'own', authorId: 'me' }));
    addChatMessage(peer, message({ id: 'p1', authorId: 'peer' }));
    addChatMessage(peer, message({ id: 'p2', authorId: 'peer' }));
    addChatMessage(peer, message({ id: 'p3', authorId: 'peer' }));
    deleteChatMessage(peer, 'p3', 'peer');
    exchange(mine, peer);
    return { mine, peer };
  };

  it('counts every live message of others without a mark', () => {
    const { mine } = setUp();
    expect(countUnreadChat(mine, null, 'me')).toBe(2);
  });

  it('after a mark counts a new message of the peer, not its edit of a seen one', () => {
    const { mine, peer } = setUp();
    const mark = Y.decodeStateVector(Y.encodeStateVector(mine));
    expect(countUnreadChat(mine, mark, 'me')).toBe(0);
    editChatMessage(peer, 'p1', 'peer', { text: 'geändert', editedAt: 9, mentions: [] });
    exchange(mine, peer);
    expect(countUnreadChat(mine, mark, 'me')).toBe(0);
    addChatMessage(peer, message({ id: 'p4', authorId: 'peer' }));
    exchange(mine, peer);
    expect(countUnreadChat(mine, mark, 'me')).toBe(1);
    deleteChatMessage(peer, 'p4', 'peer');
    exchange(mine, peer);
    expect(countUnreadChat(mine, mark, 'me')).toBe(0);
  });

  it('a mark of an unrelated document counts every message', () => {
    const { mine } = setUp();
    const other = new Y.Doc();
    other.getMap('x').set('a', 1);
    expect(countUnreadChat(mine, Y.decodeStateVector(Y.encodeStateVector(other)), 'me')).toBe(2);
  });
});
