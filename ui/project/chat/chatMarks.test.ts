import { describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { chatReadKey, createChatMarks } from './chatMarks';

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return {
    items,
    getItem: vi.fn((key: string) => items.get(key) ?? null),
    setItem: vi.fn((key: string, value: string) => void items.set(key, value)),
  };
}

const docWith = (entries: number) => {
  const doc = new Y.Doc();
  for (let i = 0; i < entries; i += 1) doc.getMap('messages').set(`m${i}`, i);
  return doc;
};

const storedKeys = (storage: ReturnType<typeof memoryStorage>) => Object.keys(JSON.parse(storage.items.get(chatReadKey) ?? '{}') as object);

describe('chat read marks', () => {
  it('round-trips the state vector through the stored text', () => {
    const storage = memoryStorage();
    const doc = docWith(3);
    createChatMarks(() => storage).writeChatMark('u1', 'p1', doc);
    const again = createChatMarks(() => storage);
    expect(again.readChatMark('u1', 'p1')).toEqual(Y.decodeStateVector(Y.encodeStateVector(doc)));
    expect(again.readChatMark('u1', 'p2')).toBeNull();
  });

  it('keeps 200 entries, dropping the one written longest ago; a rewrite moves a key last', () => {
    const storage = memoryStorage();
    const marks = createChatMarks(() => storage);
    for (let i = 0; i < 200; i += 1) marks.writeChatMark('u', `p${i}`, docWith(1 + (i % 2)));
    marks.writeChatMark('u', 'p0', docWith(5));
    marks.writeChatMark('u', 'p200', docWith(1));
    const keys = storedKeys(storage);
    expect(keys).toHaveLength(200);
    expect(keys).not.toContain('u/p1');
    expect(keys.slice(-2)).toEqual(['u/p0', 'u/p200']);
    expect(marks.readChatMark('u', 'p1')).toBeNull();
  });

  it('writes nothing and calls no listener for the same value', () => {
    const storage = memoryStorage();
    const marks = createChatMarks(() => storage);
    const listener = vi.fn();
    const stop = marks.subscribeChatMarks(listener);
    const doc = docWith(2);
    marks.writeChatMark('u', 'p', doc);
    marks.writeChatMark('u', 'p', doc);
    expect(storage.setItem).toHaveBeenCalledTimes(1);
    expect(listener).toHaveBeenCalledTimes(1);
    stop();
    marks.writeChatMark('u', 'p', docWith(4));
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['values that are not texts are ignored', JSON.stringify({ 'u/a': 5, 'u/b': null, 'u/c': { x: 1 } }), 'u/a'],
    ['an unreadable object counts as none', '{not json', 'u/a'],
    ['an array counts as none', '["AQ=="]', 'u/0'],
    ['an undecodable mark counts as none', JSON.stringify({ 'u/a': '%%%' }), 'u/a'],
    ['a base64 text that is no state vector counts as none', JSON.stringify({ 'u/a': btoa('\xff\xff\xff') }), 'u/a'],
  ])('%s', (_name, text, key) => {
    const [account, project] = key.split('/') as [string, string];
    const marks = createChatMarks(() => memoryStorage({ [chatReadKey]: text }));
    expect(marks.readChatMark(account, project)).toBeNull();
  });

  it('keeps the marks for the session when the storage throws on every read and write', () => {
    const broken = {
      getItem: vi.fn(() => {
        throw new Error('denied');
      }),
      setItem: vi.fn(() => {
        throw new Error('full');
      }),
    };
    const marks = createChatMarks(() => broken);
    const doc = docWith(2);
    expect(() => marks.writeChatMark('u', 'p', doc)).not.toThrow();
    expect(marks.readChatMark('u', 'p')).toEqual(Y.decodeStateVector(Y.encodeStateVector(doc)));
  });

  it('reads the stored object once per session', () => {
    const storage = memoryStorage();
    const marks = createChatMarks(() => storage);
    marks.readChatMark('u', 'p');
    marks.writeChatMark('u', 'p', docWith(1));
    marks.readChatMark('u', 'q');
    storage.items.set(chatReadKey, '{}');
    expect(marks.readChatMark('u', 'p')).not.toBeNull();
    expect(storage.getItem).toHaveBeenCalledTimes(1);
  });
});
