// A scripted collaborator for tests with a page: one client on a project's "structure" channel
// with awareness, publishing a presence record, as another device would. Imported by the e2e
// tests, so that the collaboration packages resolve from the stand-in's own folder.
import { HocuspocusProvider, HocuspocusProviderWebsocket } from '@hocuspocus/provider';
import { WebSocket } from 'ws';
import * as Y from 'yjs';

// Joins `channel` with `ticket` and publishes `user` in the awareness; resolves once authorised.
export function joinPeer(syncUrl, channel, ticket, user) {
  const socket = new HocuspocusProviderWebsocket({ url: syncUrl, WebSocketPolyfill: WebSocket, maxAttempts: 3 });
  const doc = new Y.Doc();
  const provider = new HocuspocusProvider({ websocketProvider: socket, name: channel, document: doc, token: () => ticket, sessionAwareness: true });
  const ready = new Promise((resolve, reject) => {
    provider.on('synced', () => resolve());
    provider.on('authenticationFailed', ({ reason }) => reject(new Error(`refused: ${reason}`)));
  });
  provider.attach();
  provider.awareness.setLocalStateField('user', user);
  return ready.then(() => ({
    // The channel's shared document and this client's awareness, for peers that take part.
    doc,
    awareness: provider.awareness,
    // The "user" fields of the other clients' states.
    others: () => [...provider.awareness.getStates()].filter(([id]) => id !== provider.awareness.clientID).map(([, state]) => state.user ?? null),
    leave() {
      provider.destroy();
      socket.destroy();
    },
  }));
}
