/**
 * The read-through of one open script: steps are spoken one after the other in the voices of
 * the current assignment; pause, resume, jumps and stop. Every utterance carries the utterance
 * counter and every start the start counter, so callbacks of cancelled speech and voice lists
 * that arrive after a later start are ignored.
 */
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { SpeechEngine } from './speechEngine';
import { stepEnabled, type ReadFrom, type ReadOptions, type ReadStep } from './steps';
import type { Voice } from './voices';

export type ReadStatus = 'idle' | 'loading' | 'playing' | 'paused';
export type ReadProblem = 'unsupported' | 'no_voices' | 'failed';

export type ReadThroughFields = {
  status: ReadStatus;
  open: boolean;
  current: ReadStep | null;
  finished: boolean;
  problem: ReadProblem | null;
  voicesOpen: boolean;
  voices: Voice[];
  supported: boolean;
};

export type ReadThroughActions = {
  start(from: ReadFrom): void;
  toggle(): void;
  pause(): void;
  resume(): void;
  stop(): void;
  close(): void;
  next(): void;
  previous(): void;
  restart(): void;
  preview(speaker: string | null, fallback: string): void;
  hasSelection(): boolean;
  setVoicesOpen(open: boolean): void;
  connect(): () => void;
};

export type ReadThroughState = ReadThroughFields & ReadThroughActions;
export type ReadThroughStore = StoreApi<ReadThroughState>;

export type ReadThroughDeps = {
  engine: SpeechEngine;
  steps(from: ReadFrom): ReadStep[];
  hasSelection(): boolean;
  options(): ReadOptions;
  rate(): number;
  voice(speaker: string | null): { voiceId: string; pitch: number } | null;
  sample(speaker: string | null, fallback: string): string;
  /** Marks the element being read and scrolls it into view; null clears the mark. */
  onStep(step: ReadStep | null): void;
};

export function createReadThroughStore(deps: ReadThroughDeps): ReadThroughStore {
  const { engine } = deps;
  let steps: ReadStep[] = [];
  let index = -1;
  let utterances = 0;
  let starts = 0;
  let speaking = false;

  return createStore<ReadThroughState>()((set, get) => {
    const silence = () => {
      utterances += 1;
      speaking = false;
      engine.cancel();
    };
    const enabledAfter = (from: number, direction: 1 | -1) => {
      const options = deps.options();
      for (let at = from + direction; at >= 0 && at < steps.length; at += direction) if (stepEnabled(steps[at]!, options)) return at;
      return -1;
    };
    const finish = () => {
      silence();
      index = -1;
      set({ status: 'idle', current: null, finished: true });
      deps.onStep(null);
    };
    const stopWith = (problem: ReadProblem) => {
      starts += 1;
      silence();
      index = -1;
      set({ status: 'idle', current: null, problem });
      deps.onStep(null);
    };
    const stop = () => {
      starts += 1;
      silence();
      index = -1;
      set({ status: 'idle', current: null, finished: false });
      deps.onStep(null);
    };
    const speakAt = (at: number) => {
      const step = steps[at];
      if (step === undefined) {
        finish();
        return;
      }
      const voice = deps.voice(step.speaker);
      if (voice === null) {
        stopWith('no_voices');
        return;
      }
      index = at;
      utterances += 1;
      const mine = utterances;
      speaking = true;
      set({ status: 'playing', current: step, finished: false, problem: null });
      deps.onStep(step);
      engine.speak(
        { text: step.text, voiceId: voice.voiceId, rate: deps.rate(), pitch: voice.pitch },
        {
          onEnd() {
            if (mine !== utterances) return;
            speaking = false;
            speakAt(enabledAfter(index, 1));
          },
          onError(code) {
            if (mine !== utterances) return;
            speaking = false;
            if (code === 'interrupted' || code === 'canceled') stop();
            else stopWith('failed');
          },
        },
      );
    };
    const begin = () => {
      const voices = engine.voices();
      set({ voices });
      if (voices.length === 0) {
        set({ status: 'idle', problem: 'no_voices' });
        return;
      }
      speakAt(enabledAfter(-1, 1));
    };
    const jump = (at: number) => {
      const { status } = get();
      if (status === 'playing') {
        silence();
        speakAt(at);
      } else if (status === 'paused') {
        silence();
        const step = steps[at];
        if (step === undefined) return;
        index = at;
        set({ current: step });
        deps.onStep(step);
      }
    };

    return {
      status: 'idle',
      open: false,
      current: null,
      finished: false,
      problem: null,
      voicesOpen: false,
      voices: [],
      supported: engine.supported,

      start(from) {
        starts += 1;
        const mine = starts;
        silence();
        index = -1;
        deps.onStep(null);
        if (!engine.supported) {
          set({ open: true, status: 'idle', current: null, problem: 'unsupported' });
          return;
        }
        steps = deps.steps(from);
        set({ open: true, current: null, finished: false, problem: null });
        if (engine.voicesKnown()) begin();
        else {
          set({ status: 'loading' });
          void engine.loadVoices().then(() => {
            if (mine === starts) begin();
          });
        }
      },
      toggle() {
        const { status } = get();
        if (status === 'playing') get().pause();
        else if (status === 'paused') get().resume();
        else if (status === 'idle') get().start('cursor');
      },
      pause() {
        if (get().status !== 'playing') return;
        engine.pause();
        set({ status: 'paused' });
      },
      resume() {
        if (get().status !== 'paused') return;
        if (speaking) {
          engine.resume();
          set({ status: 'playing' });
        } else speakAt(index);
      },
      stop,
      close() {
        stop();
        set({ open: false, problem: null });
      },
      next() {
        if (get().current === null) return;
        const at = enabledAfter(index, 1);
        if (at < 0) finish();
        else jump(at);
      },
      previous() {
        if (get().current === null) return;
        const at = enabledAfter(index, -1);
        jump(at < 0 ? index : at);
      },
      restart() {
        if (get().current !== null) jump(index);
      },
      preview(speaker, fallback) {
        stop();
        const text = deps.sample(speaker, fallback);
        const voice = deps.voice(speaker);
        if (voice === null || text.trim() === '') return;
        utterances += 1;
        engine.speak({ text, voiceId: voice.voiceId, rate: deps.rate(), pitch: voice.pitch }, { onEnd: () => undefined, onError: () => undefined });
      },
      hasSelection: () => deps.hasSelection(),
      setVoicesOpen: (open) => set({ voicesOpen: open }),
      connect() {
        set({ supported: engine.supported, voices: engine.voices() });
        const unsubscribe = engine.onVoicesChanged(() => set({ voices: engine.voices() }));
        if (!engine.voicesKnown()) void engine.loadVoices().then((voices) => set({ voices }));
        return () => {
          unsubscribe();
          stop();
        };
      },
    };
  });
}
