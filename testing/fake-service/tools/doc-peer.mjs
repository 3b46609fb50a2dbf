// A scripted collaborator on one shared document of a project (the chat, say), without
// awareness: its Y.Doc is the test's to read and write, and every change goes to the channel.
// Imported by the e2e tests, so that the collaboration packages resolve from this folder.
import { HocuspocusProvider, HocuspocusProviderWebsocket } from '@hocuspocus/provider';
import { WebSocket } from 'ws';
import * as Y from 'yjs';

export { Y };

// Joins `channel` with `ticket`; resolves with the document once the first sync is done.
export function joinDocPeer(syncUrl, channel, ticket) {
  const socket = new HocuspocusProviderWebsocket({ url: syncUrl, WebSocketPolyfill: WebSocket, maxAttempts: 3 });
  const doc = new Y.Doc();
  const provider = new HocuspocusProvider({ websocketProvider: socket, name: channel, document: doc, token: () => ticket, awareness: null });
  const ready = new Promise((resolve, reject) => {
    provider.on('synced', () => resolve());
    provider.on('authenticationFailed', ({ reason }) => reject(new Error(`refused: ${reason}`)));
  });
  provider.attach();
  return ready.then(() => ({
    doc,
    leave() {
      provider.destroy();
      socket.destroy();
    },
  }));
}
