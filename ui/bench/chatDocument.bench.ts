/**
 * What every change of the chat costs the open views: reading the messages after one of them
 * changed (panel; the change itself included) and counting the unread ones against a read mark
 * (tab label), on a chat of 10 000 messages beside one of 100, and the floor of turning the
 * 10 000 into plain JSON with `toJSON()`.
 * Run with `npx vitest bench --run bench/chatDocument.bench.ts`; it prints figures only.
 */
import { bench, describe } from 'vitest';
import * as Y from 'yjs';
import { addChatMessage, countUnreadChat, readChatMessages } from '../project/chat/chatDoc';

/** A chat of `count` messages by two members, the reader's mark taken before the last tenth. */
function chat(count: number): { doc: Y.Doc; mark: Map<number, number> } {
  const doc = new Y.Doc();
  let mark = new Map<number, number>();
  for (let i = 0; i < count; i += 1) {
    if (i === Math.floor(count * 0.9)) mark = Y.decodeStateVector(Y.encodeStateVector(doc));
    const mine = i % 3 === 0;
    addChatMessage(doc, {
      id: `0190c0de-${String(i).padStart(4, '0')}-7000-8000-000000000000`,
      authorId: mine ? 'u1' : 'u2',
      author: mine ? 'Ada' : 'Bea Berg',
      text: `Nachricht ${i}: Drehbeginn am Kai, @Bea Berg bringt die Liste.`,
      createdAt: 1_700_000_000_000 + i * 30_000,
      mentions: mine ? [{ userId: 'u2', name: 'Bea Berg' }] : [],
    });
  }
  return { doc, mark };
}

let round = 0;
/** Changes the text of one message, as a peer's edit would, so that the next read is not the kept one. */
function touched(doc: Y.Doc): Y.Doc {
  round += 1;
  (doc.getMap('messages').get('0190c0de-0001-7000-8000-000000000000') as Y.Map<unknown>).set('text', `Geändert ${round}`);
  return doc;
}

const large = chat(10_000);
const small = chat(100);

describe('chat of 10 000 messages beside 100', () => {
  bench('one message changed, then readChatMessages, 10 000', () => void readChatMessages(touched(large.doc)));
  bench('one message changed, then readChatMessages, 100', () => void readChatMessages(touched(small.doc)));
  bench('countUnreadChat, 10 000', () => void countUnreadChat(large.doc, large.mark, 'u1'));
  bench('countUnreadChat, 100', () => void countUnreadChat(small.doc, small.mark, 'u1'));
  bench('floor: toJSON, 10 000', () => void large.doc.getMap('messages').toJSON());
});
