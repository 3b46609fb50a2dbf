#!/usr/bin/env node
// Two collaboration clients on one channel of the stand-in, as two devices would be: the first
// writes text into a screenplay's document, the second must see it arrive. Prints the
// document's whole state as base64 (one Yjs update) on success.
//
//   node share-client.mjs <syncUrl> <channel> <ticket> <text>
import { HocuspocusProvider, HocuspocusProviderWebsocket } from '@hocuspocus/provider';
import { WebSocket } from 'ws';
import * as Y from 'yjs';

const [syncUrl, channel, ticket, text] = process.argv.slice(2);
if (!text) {
  console.error('usage: share-client.mjs <syncUrl> <channel> <ticket> <text>');
  process.exit(2);
}

function open(doc) {
  const socket = new HocuspocusProviderWebsocket({ url: syncUrl, WebSocketPolyfill: WebSocket, maxAttempts: 3 });
  const provider = new HocuspocusProvider({ websocketProvider: socket, name: channel, document: doc, token: () => ticket });
  const ready = new Promise((resolve, reject) => {
    provider.on('synced', () => resolve());
    provider.on('authenticationFailed', ({ reason }) => reject(new Error(`refused: ${reason}`)));
  });
  provider.attach();
  return { provider, socket, ready };
}

function within(ms, what, promise) {
  return Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(`timed out: ${what}`)), ms))]);
}

const writerDoc = new Y.Doc();
const readerDoc = new Y.Doc();
const writer = open(writerDoc);
const reader = open(readerDoc);
try {
  await within(10000, 'both clients synced', Promise.all([writer.ready, reader.ready]));
  const arrived = new Promise((resolve) => {
    readerDoc.on('update', () => {
      if (readerDoc.getText('t').toString() === text) resolve();
    });
  });
  writerDoc.getText('t').insert(0, text);
  await within(10000, 'the edit at the second client', arrived);
  process.stdout.write(Buffer.from(Y.encodeStateAsUpdate(readerDoc)).toString('base64') + '\n');
} finally {
  for (const c of [writer, reader]) {
    c.provider.destroy();
    c.socket.destroy();
  }
}
process.exit(0);
