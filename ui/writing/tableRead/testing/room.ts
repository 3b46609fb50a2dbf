/** A room of devices for table read tests: real Yjs documents and presence relayed to each other. */
import { expect } from 'vitest';
import { Awareness, applyAwarenessUpdate, encodeAwarenessUpdate, removeAwarenessStates } from 'y-protocols/awareness';
import * as Y from 'yjs';
import type { SpeakCallbacks, SpeakRequest, SpeechEngine } from '../../readThrough/speechEngine';
import type { ReadStep } from '../../readThrough/steps';
import { createTableReadChannel } from '../channel';
import type { Person } from '../records';
import { createTableReadStore, type TableReadFrom, type TableReadStore } from '../tableReadStore';

export const documentId = 'script-1';
const relayed = Symbol('relay');

/** heading, action, ANNA's line, BEN's line, a transition (switched off). */
const script = (): ReadStep[] => [
  { elementId: 'h', elementIndex: 0, kind: 'heading', speaker: null, text: 'Innen. Küche.' },
  { elementId: 'a', elementIndex: 1, kind: 'action', speaker: null, text: 'Es regnet.' },
  { elementId: 'd1', elementIndex: 3, kind: 'speech', speaker: 'ANNA', text: 'Hallo.' },
  { elementId: 'd2', elementIndex: 5, kind: 'speech', speaker: 'BEN', text: 'Tschüss.' },
  { elementId: 't', elementIndex: 6, kind: 'transition', speaker: null, text: 'Abblende.' },
];

export function fakeEngine() {
  const spoken: { request: SpeakRequest; callbacks: SpeakCallbacks }[] = [];
  let cancels = 0;
  const engine: SpeechEngine = {
    supported: true,
    voices: () => [{ id: 'v', name: 'V', lang: 'de', isDefault: true }],
    voicesKnown: () => true,
    loadVoices: () => Promise.resolve([]),
    onVoicesChanged: () => () => undefined,
    speak: (request, callbacks) => void spoken.push({ request, callbacks }),
    pause: () => undefined,
    resume: () => undefined,
    cancel: () => void (cancels += 1),
  };
  return { engine, spoken, cancels: () => cancels, texts: () => spoken.map((entry) => entry.request.text) };
}

export type PeerOptions = { user: Person; session: string; canLead?: boolean; voices?: boolean; startIndex?: number };
export type Peer = ReturnType<typeof room>['peer'] extends (...args: never[]) => infer P ? P : never;

export function room() {
  const peers: { doc: Y.Doc; awareness: Awareness; cut: boolean }[] = [];
  let ids = 0;
  let elements = script();
  const peer = (options: PeerOptions & { team?: () => boolean }) => {
    const doc = new Y.Doc();
    const awareness = new Awareness(doc);
    const self = { doc, awareness, cut: false };
    for (const other of peers) Y.applyUpdate(doc, Y.encodeStateAsUpdate(other.doc), relayed);
    doc.on('update', (update: Uint8Array, origin: unknown) => {
      if (origin === relayed) return;
      for (const other of peers) if (other !== self) Y.applyUpdate(other.doc, update, relayed);
    });
    awareness.on('update', ({ added, updated, removed }: Record<string, number[]>, origin: unknown) => {
      if (origin === relayed || self.cut) return;
      const update = encodeAwarenessUpdate(awareness, [...added!, ...updated!, ...removed!]);
      for (const other of peers) if (other !== self && !other.cut) applyAwarenessUpdate(other.awareness, update, relayed);
    });
    for (const other of peers) applyAwarenessUpdate(awareness, encodeAwarenessUpdate(other.awareness, [...other.awareness.getStates().keys()]), relayed);
    peers.push(self);
    awareness.setLocalStateField('user', { id: options.user.id, name: options.user.name, color: '#1971c2', documentId });
    const speech = fakeEngine();
    const marks: (string | null)[] = [];
    let joins = 0;
    const store: TableReadStore = createTableReadStore({
      documentId,
      session: options.session,
      engine: speech.engine,
      newId: () => `reading-${(ids += 1)}`,
      me: () => options.user,
      team: options.team ?? (() => true),
      canLead: () => options.canLead ?? true,
      steps: () => elements,
      stepOf: (elementId) => elements.find((step) => step.elementId === elementId) ?? null,
      startIndex: () => options.startIndex ?? 0,
      options: () => ({ headings: true, action: true, parentheticals: true, transitions: false }),
      rate: () => 1.5,
      voice: () => (options.voices === false ? null : { voiceId: 'v', pitch: 1 }),
      onStep: (elementId) => void marks.push(elementId),
      onJoin: () => void (joins += 1),
    });
    store.getState().attach(createTableReadChannel(doc, awareness, documentId));
    return {
      doc,
      awareness,
      store,
      speech,
      marks,
      joins: () => joins,
      state: () => store.getState(),
      /** The device loses its connection: its presence leaves the others, nothing more travels. */
      cut() {
        self.cut = true;
        for (const other of peers) if (other !== self) removeAwarenessStates(other.awareness, [doc.clientID], relayed);
      },
    };
  };
  /** A bare presence state relayed to every peer, as another device of a user would send it. */
  const device = (state: Record<string, unknown>) => {
    const awareness = new Awareness(new Y.Doc());
    awareness.setLocalState(state);
    const update = encodeAwarenessUpdate(awareness, [awareness.clientID]);
    for (const other of peers) applyAwarenessUpdate(other.awareness, update, relayed);
  };
  return {
    peer,
    device,
    edit(change: (steps: ReadStep[]) => ReadStep[]) {
      elements = change(elements);
    },
  };
}

export const ada = { id: 'u-ada', name: 'Ada' };
export const bea = { id: 'u-bea', name: 'Bea' };
export const rio = { id: 'u-rio', name: 'Rio' };

/** A hosts, B (write) reads ANNA, R (read only) reads BEN; B and R have joined. */
export function reading(from: TableReadFrom = 'start') {
  const world = room();
  const a = world.peer({ user: ada, session: 'sessionA' });
  const b = world.peer({ user: bea, session: 'sessionB' });
  const r = world.peer({ user: rio, session: 'sessionR', canLead: false });
  const started = a.state().start(
    from,
    new Map([
      ['ANNA', bea],
      ['BEN', rio],
    ]),
  );
  b.state().join();
  r.state().join();
  return { world, a, b, r, started };
}

/** The host moves on until the turn is at the element. */
export function moveTo(host: Peer, elementId: string) {
  for (let guard = 0; guard < 10 && host.state().reading?.position !== elementId; guard += 1) host.state().next();
  expect(host.state().reading?.position).toBe(elementId);
}

