import { describe, expect, it, vi } from 'vitest';
import { createReadThroughStore, type ReadThroughDeps } from './readThroughStore';
import { standbyEngine, type SpeakCallbacks, type SpeakRequest, type SpeechEngine } from './speechEngine';
import type { ReadStep } from './steps';

function fakeEngine(voices = [{ id: 'v', name: 'V', lang: 'de', isDefault: true }]) {
  const spoken: { request: SpeakRequest; callbacks: SpeakCallbacks }[] = [];
  const calls: string[] = [];
  const engine: SpeechEngine = {
    supported: true,
    voices: () => voices,
    voicesKnown: () => true,
    loadVoices: () => Promise.resolve(voices),
    onVoicesChanged: () => () => undefined,
    speak: (request, callbacks) => void spoken.push({ request, callbacks }),
    pause: () => void calls.push('pause'),
    resume: () => void calls.push('resume'),
    cancel: () => void calls.push('cancel'),
  };
  return { engine, spoken, calls };
}

const step = (id: string, kind: ReadStep['kind'], speaker: string | null = null): ReadStep => ({ elementId: id, elementIndex: 0, kind, speaker, text: id });
const steps = [step('h', 'heading'), step('p', 'parenthetical', null), step('d', 'speech', 'ANNA'), step('a', 'action')];

function storeWith(engine: SpeechEngine, extra: Partial<ReadThroughDeps> = {}) {
  const marks: (string | null)[] = [];
  const store = createReadThroughStore({
    engine,
    steps: () => steps,
    hasSelection: () => false,
    options: () => ({ headings: true, action: true, parentheticals: false, transitions: false }),
    rate: () => 1.25,
    voice: (speaker) => ({ voiceId: 'v', pitch: speaker === null ? 1 : 0.8 }),
    sample: (_speaker, fallback) => fallback,
    onStep: (current) => void marks.push(current?.elementId ?? null),
    ...extra,
  });
  return { store, marks };
}

describe('read-through store', () => {
  it('reads the enabled steps to the end in their voices', () => {
    const { engine, spoken } = fakeEngine();
    const { store, marks } = storeWith(engine);
    store.getState().start('cursor');
    for (let i = 0; i < 3; i += 1) spoken[i]!.callbacks.onEnd();
    expect(spoken.map((entry) => [entry.request.text, entry.request.pitch, entry.request.rate])).toEqual([
      ['h', 1, 1.25],
      ['d', 0.8, 1.25],
      ['a', 1, 1.25],
    ]);
    expect(store.getState()).toMatchObject({ status: 'idle', finished: true, current: null, open: true });
    expect(marks.at(-1)).toBeNull();
  });

  it('ignores the end of an utterance that a jump cancelled', () => {
    const { engine, spoken } = fakeEngine();
    const { store } = storeWith(engine);
    store.getState().start('cursor');
    store.getState().next();
    spoken[0]!.callbacks.onEnd();
    expect(spoken.map((entry) => entry.request.text)).toEqual(['h', 'd']);
    expect(store.getState().current?.elementId).toBe('d');
  });

  it('jumps while paused without speaking, and resuming speaks the new step', () => {
    const { engine, spoken } = fakeEngine();
    const { store } = storeWith(engine);
    store.getState().start('cursor');
    store.getState().toggle();
    expect(store.getState().status).toBe('paused');
    store.getState().next();
    expect(spoken).toHaveLength(1);
    expect(store.getState().current?.elementId).toBe('d');
    store.getState().toggle();
    expect(spoken.map((entry) => entry.request.text)).toEqual(['h', 'd']);
    expect(store.getState().status).toBe('playing');
  });

  it('stopping while paused cancels and resumes the platform', () => {
    const { engine, calls } = fakeEngine();
    const { store } = storeWith(engine);
    store.getState().start('cursor');
    store.getState().pause();
    calls.length = 0;
    store.getState().stop();
    expect(calls).toEqual(['cancel']);
    expect(store.getState()).toMatchObject({ status: 'idle', finished: false });
  });

  it.each<[string, string | null, Record<string, unknown>]>([
    ['interrupted', null, { status: 'idle', problem: null }],
    ['canceled', null, { status: 'idle', problem: null }],
    ['synthesis-failed', 'failed', { status: 'idle', problem: 'failed' }],
  ])('an error %s ends the read', (code, _problem, state) => {
    const { engine, spoken } = fakeEngine();
    const { store } = storeWith(engine);
    store.getState().start('cursor');
    spoken[0]!.callbacks.onError(code);
    expect(store.getState()).toMatchObject(state);
  });

  it('shows the problems of a device that cannot read', () => {
    const { store } = storeWith(standbyEngine());
    store.getState().start('cursor');
    expect(store.getState()).toMatchObject({ open: true, status: 'idle', problem: 'unsupported' });
    const silent = storeWith(fakeEngine([]).engine).store;
    silent.getState().start('scene');
    expect(silent.getState()).toMatchObject({ status: 'idle', problem: 'no_voices' });
  });

  it('drops a voice list that arrives after a later stop', async () => {
    const { engine, spoken } = fakeEngine();
    let release: () => void = () => undefined;
    const slow: SpeechEngine = { ...engine, voicesKnown: () => false, loadVoices: () => new Promise((resolve) => (release = () => resolve(engine.voices()))) };
    const { store } = storeWith(slow);
    store.getState().start('cursor');
    expect(store.getState().status).toBe('loading');
    store.getState().stop();
    release();
    await vi.waitFor(() => Promise.resolve());
    await Promise.resolve();
    expect(spoken).toHaveLength(0);
    expect(store.getState().status).toBe('idle');
  });
});
