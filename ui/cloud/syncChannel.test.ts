import * as encoding from 'lib0/encoding';
import { describe, expect, it } from 'vitest';
import { messageYjsSyncStep2, messageYjsUpdate } from 'y-protocols/sync';
import * as Y from 'yjs';
import { authorisationGate, hocuspocusChannels, isKnownUpdate, maxPendingChannels, type SyncChannel } from './syncChannel';
import { QuietWebSocket, standInSuite } from './testing/standIn';

describe('authorisationGate', () => {
  it('opens at most its limit at once and the next as each is answered', () => {
    const gate = authorisationGate(2);
    const opened: string[] = [];
    const [a, b, c, d] = [{}, {}, {}, {}];
    gate.enter(a, () => opened.push('a'));
    gate.enter(b, () => opened.push('b'));
    gate.enter(c, () => opened.push('c'));
    gate.enter(d, () => opened.push('d'));
    expect(opened).toEqual(['a', 'b']);
    // A waiting channel that is gone never opens; a newer opening replaces its older one.
    gate.release(c);
    gate.enter(d, () => opened.push('d again'));
    gate.release(a);
    expect(opened).toEqual(['a', 'b', 'd again']);
    expect(gate.pending).toBe(2);
    // A closed connection forgets the pending ones: each asks anew when it opens again.
    gate.reset();
    gate.enter(b, () => opened.push('b reopened'));
    expect(opened.at(-1)).toBe('b reopened');
    expect(gate.pending).toBe(1);
  });
});

const project = '0f0e0d0c-0b0a-4908-8706-050403020100';

/** A script of `lines` action lines, each a shared element as the editor writes them. */
function scriptDoc(lines: number): Y.Doc {
  const doc = new Y.Doc();
  const fragment = doc.getXmlFragment('prosemirror');
  for (let i = 0; i < lines; i += 1) {
    const element = new Y.XmlElement('action');
    element.insert(0, [new Y.XmlText(`Nebel zieht über Deck ${i}. Die Lichter des Hafens verschwinden.`)]);
    fragment.insert(fragment.length, [element]);
  }
  return doc;
}

/** A sync message of the service that carries `update`. */
function syncMessage(update: Uint8Array, step: number = messageYjsUpdate): ArrayBuffer {
  const encoder = encoding.createEncoder();
  encoding.writeVarString(encoder, `${project}/document:x`);
  encoding.writeVarUint(encoder, 0);
  encoding.writeVarUint(encoder, step);
  encoding.writeVarUint8Array(encoder, update);
  return encoding.toUint8Array(encoder).slice().buffer;
}

describe('isKnownUpdate', () => {
  // The document's own state, and what a peer made of it: a new line, and a deletion beside the known structs.
  const doc = scriptDoc(100);
  const own = Y.encodeStateAsUpdate(doc);
  const peer = new Y.Doc();
  Y.applyUpdate(peer, own);
  const before = Y.encodeStateVector(peer);
  peer.getXmlFragment('prosemirror').insert(0, [new Y.XmlElement('scene_heading')]);
  const added = Y.mergeUpdates([own, Y.encodeStateAsUpdate(peer, before)]);
  const cutter = new Y.Doc();
  Y.applyUpdate(cutter, own);
  cutter.getXmlFragment('prosemirror').delete(3, 1);
  const cut = Y.encodeStateAsUpdate(cutter);
  // A change that waits for one it builds on, which the document lacks.
  const waiting = new Y.Doc();
  Y.applyUpdate(waiting, own);
  const first = new Y.Doc();
  Y.applyUpdate(first, own);
  const firstBefore = Y.encodeStateVector(first);
  first.getXmlFragment('prosemirror').insert(0, [new Y.XmlElement('character')]);
  const firstStep = Y.encodeStateAsUpdate(first, firstBefore);
  const secondBefore = Y.encodeStateVector(first);
  first.getXmlFragment('prosemirror').insert(0, [new Y.XmlElement('dialogue')]);
  Y.applyUpdate(waiting, Y.encodeStateAsUpdate(first, secondBefore));

  it.each([
    ['its own whole state sent back', doc, syncMessage(own), true],
    ['a state with a line it lacks', doc, syncMessage(added), false],
    ['a state with a deletion it lacks', doc, syncMessage(cut), false],
    ['a state it holds, its deletion too', cutter, syncMessage(cut), true],
    ['a small update', doc, syncMessage(Y.encodeStateAsUpdate(doc, Y.encodeStateVector(doc))), false],
    ['the answer to its own first step', doc, syncMessage(own, messageYjsSyncStep2), false],
    ['a known state while a change waits for another', waiting, syncMessage(own), false],
    ['bytes that are no update', doc, syncMessage(own.map((byte, at) => (at < 40 ? 0xff : byte))), false],
  ])('%s', (_, document, message, known) => {
    expect(isKnownUpdate(message, document)).toBe(known);
  });

  it('still takes the change that was waiting once its first part comes', () => {
    expect(isKnownUpdate(syncMessage(Y.mergeUpdates([own, firstStep])), waiting)).toBe(false);
  });
});

describe('many channels on one connection against the stand-in', () => {
  const suite = standInSuite(() => ({
    accounts: [{ id: 'ana', name: 'Ana', email: 'ana@example.org', tokens: ['ana'] }],
    projects: [{ id: project, title: 'Serie', ownerId: 'ana' }],
  }));

  it('brings 160 channels in step without the service closing the connection', async () => {
    const connection = hocuspocusChannels({
      url: suite.service.syncUrl,
      WebSocketPolyfill: QuietWebSocket,
      delay: 100,
      minDelay: 100,
      factor: 1,
      maxDelay: 100,
      maxAttempts: 3,
    });
    const statuses: string[] = [];
    connection.on('status', ({ status }) => statuses.push(status));
    // One ticket for every channel, as the sync hands out: their openings then go out at once.
    const ticketText = await suite.service.ticketOf('ana')();
    const ticket = async () => ticketText;
    const channels: SyncChannel[] = [];
    const opened = new Set<SyncChannel>();
    let mostPending = 0;
    try {
      for (let i = 0; i < 160; i += 1) {
        const document = new Y.Doc();
        document.getText('t').insert(0, `Folge ${i}`);
        const channel = connection.channel({ name: `${project}/document:00000000-0000-4000-8000-${String(i).padStart(12, '0')}`, document, token: ticket, awareness: false });
        (channel as unknown as { on(event: 'open', listener: () => void): void }).on('open', () => {
          opened.add(channel);
          mostPending = Math.max(mostPending, [...opened].filter((one) => !one.isAuthenticated).length);
        });
        channel.attach();
        channels.push(channel);
      }
      const deadline = Date.now() + 30_000;
      while (!channels.every((channel) => channel.isSynced) && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 50));
      expect(channels.filter((channel) => !channel.isSynced)).toHaveLength(0);
      expect(statuses.filter((status) => status === 'disconnected')).toEqual([]);
      expect(mostPending).toBeLessThanOrEqual(maxPendingChannels);
      expect(opened.size).toBe(160);
    } finally {
      for (const channel of channels) channel.destroy();
      connection.destroy();
    }
  }, 40_000);

  it('leaves out its own script sent back, and takes a large change of a peer', async () => {
    const connection = hocuspocusChannels({ url: suite.service.syncUrl, WebSocketPolyfill: QuietWebSocket, delay: 100, minDelay: 100, factor: 1, maxDelay: 100, maxAttempts: 3 });
    const name = `${project}/document:00000000-0000-4000-8000-00000000abcd`;
    const ticketText = await suite.service.ticketOf('ana')();
    const document = scriptDoc(300);
    let applied = 0;
    const channel = connection.channel({ name, document, token: async () => ticketText, awareness: false });
    document.on('beforeTransaction', (transaction: Y.Transaction) => {
      if (transaction.origin === channel) applied += 1;
    });
    const peerDoc = new Y.Doc();
    const peer = connection.channel({ name, document: peerDoc, token: async () => ticketText, awareness: false });
    try {
      channel.attach();
      await expect.poll(() => channel.isSynced && !channel.hasUnsyncedChanges, { timeout: 10_000 }).toBe(true);
      // The stand-in sends the script back right after taking it, on the same socket before the peer's sync.
      peer.attach();
      await expect.poll(() => peerDoc.getXmlFragment('prosemirror').length, { timeout: 10_000 }).toBe(300);
      // Only the service's empty answer was applied, before the script went up.
      expect(applied).toBe(1);
      peerDoc.getXmlFragment('prosemirror').insert(0, scriptDoc(50).getXmlFragment('prosemirror').toArray().map((element) => (element as Y.XmlElement).clone()));
      await expect.poll(() => document.getXmlFragment('prosemirror').length, { timeout: 10_000 }).toBe(350);
    } finally {
      channel.destroy();
      peer.destroy();
      connection.destroy();
    }
  });

  it("asked for the service's whole state, hands it over though the document holds it all already", async () => {
    const connection = hocuspocusChannels({ url: suite.service.syncUrl, WebSocketPolyfill: QuietWebSocket, delay: 100, minDelay: 100, factor: 1, maxDelay: 100, maxAttempts: 3 });
    const name = `${project}/document:00000000-0000-4000-8000-00000000beef`;
    const ticketText = await suite.service.ticketOf('ana')();
    const peerDoc = new Y.Doc();
    peerDoc.getText('t').insert(0, 'beim Dienst');
    const peer = connection.channel({ name, document: peerDoc, token: async () => ticketText, awareness: false });
    const document = new Y.Doc();
    Y.applyUpdate(document, Y.encodeStateAsUpdate(peerDoc));
    const answers: Uint8Array[] = [];
    let whole = true;
    const channel = connection.channel({
      name,
      document,
      token: async () => ticketText,
      awareness: false,
      publishes: () => false,
      wantsWhole: () => whole,
      onServiceWhole: (update) => answers.push(update),
    });
    try {
      peer.attach();
      await expect.poll(() => peer.isSynced && !peer.hasUnsyncedChanges, { timeout: 10_000 }).toBe(true);
      channel.attach();
      await expect.poll(() => channel.isSynced, { timeout: 10_000 }).toBe(true);
      expect(answers).toHaveLength(1);
      const held = new Y.Doc();
      Y.applyUpdate(held, answers[0]!);
      expect(held.getText('t').toString()).toBe('beim Dienst');
      // Not asked again, a new sync hands nothing over.
      whole = false;
      connection.reattach(channel);
      await expect.poll(() => channel.isSynced && !channel.hasUnsyncedChanges, { timeout: 10_000 }).toBe(true);
      expect(answers).toHaveLength(1);
    } finally {
      channel.destroy();
      peer.destroy();
      connection.destroy();
    }
  });

  it('sends no local change while the channel does not publish; once it does, the next sync brings them', async () => {
    const connection = hocuspocusChannels({ url: suite.service.syncUrl, WebSocketPolyfill: QuietWebSocket, delay: 100, minDelay: 100, factor: 1, maxDelay: 100, maxAttempts: 3 });
    const name = `${project}/project`;
    const serviceText = async () => {
      const { state } = (await suite.service.control(`document?name=${encodeURIComponent(name)}`)) as { state: string };
      const doc = new Y.Doc();
      Y.applyUpdate(doc, Buffer.from(state, 'base64'));
      return doc.getText('t').toString();
    };
    let publishes = false;
    const document = new Y.Doc();
    const ticketText = await suite.service.ticketOf('ana')();
    const channel = connection.channel({ name, document, token: async () => ticketText, awareness: false, publishes: () => publishes });
    try {
      channel.attach();
      await expect.poll(() => channel.isSynced, { timeout: 10_000 }).toBe(true);
      document.getText('t').insert(0, 'nie');
      await new Promise((resolve) => setTimeout(resolve, 500));
      expect(channel.hasUnsyncedChanges).toBe(false);
      expect(await serviceText()).toBe('');
      // Nor in the answer to the service's sync: asked again, the channel is in step and sent nothing.
      connection.reattach(channel);
      // Asked anew, and answered once the service confirmed the answer.
      expect(channel.hasUnsyncedChanges).toBe(true);
      await expect.poll(() => channel.isAuthenticated && channel.isSynced && !channel.hasUnsyncedChanges, { timeout: 10_000 }).toBe(true);
      expect(await serviceText()).toBe('');
      // Yjs integrates a client's changes in order: the one held back goes with the next sync.
      publishes = true;
      document.getText('t').insert(3, ' und doch');
      connection.reattach(channel);
      await expect.poll(serviceText, { timeout: 10_000 }).toBe('nie und doch');
    } finally {
      channel.destroy();
      connection.destroy();
    }
  });
});
