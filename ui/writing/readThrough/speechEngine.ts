/**
 * The speech engine over the web view's speech synthesis, offering only local voices; where
 * the page has no synthesis a stand-by engine answers every request with a failure.
 */
import type { Voice } from './voices';

export type SpeakRequest = { text: string; voiceId: string; rate: number; pitch: number };
export type SpeakCallbacks = { onEnd(): void; onError(code: string): void };

export interface SpeechEngine {
  readonly supported: boolean;
  voices(): Voice[];
  voicesKnown(): boolean;
  loadVoices(): Promise<Voice[]>;
  onVoicesChanged(listener: () => void): () => void;
  speak(request: SpeakRequest, callbacks: SpeakCallbacks): void;
  pause(): void;
  resume(): void;
  cancel(): void;
}

export const voicesWaitMs = 2500;

type SpeechScope = {
  speechSynthesis?: SpeechSynthesis;
  SpeechSynthesisUtterance?: typeof SpeechSynthesisUtterance;
  setTimeout: typeof setTimeout;
  clearTimeout: typeof clearTimeout;
};

export function standbyEngine(): SpeechEngine {
  return {
    supported: false,
    voices: () => [],
    voicesKnown: () => true,
    loadVoices: () => Promise.resolve([]),
    onVoicesChanged: () => () => undefined,
    speak: (_request, callbacks) => void Promise.resolve().then(() => callbacks.onError('synthesis-unavailable')),
    pause: () => undefined,
    resume: () => undefined,
    cancel: () => undefined,
  };
}

export function createSpeechEngine(scope: SpeechScope = globalThis as unknown as SpeechScope): SpeechEngine {
  const synthesis = scope.speechSynthesis;
  const Utterance = scope.SpeechSynthesisUtterance;
  if (synthesis === undefined || Utterance === undefined) return standbyEngine();
  let known = false;
  let current: SpeechSynthesisUtterance | null = null;

  const platformVoices = (): SpeechSynthesisVoice[] => {
    const seen = new Set<string>();
    const kept: SpeechSynthesisVoice[] = [];
    for (const voice of synthesis.getVoices()) {
      if (!voice.localService || seen.has(voice.voiceURI)) continue;
      seen.add(voice.voiceURI);
      kept.push(voice);
    }
    return kept;
  };
  const voices = (): Voice[] => {
    const all = synthesis.getVoices();
    if (all.length > 0) known = true;
    return platformVoices().map((voice) => ({ id: voice.voiceURI, name: voice.name, lang: voice.lang, isDefault: voice.default }));
  };

  return {
    supported: true,
    voices,
    voicesKnown: () => {
      if (!known) voices();
      return known;
    },
    loadVoices() {
      if (known || synthesis.getVoices().length > 0) return Promise.resolve(voices());
      return new Promise((resolve) => {
        const done = () => {
          synthesis.removeEventListener('voiceschanged', done);
          scope.clearTimeout(timer);
          known = true;
          resolve(voices());
        };
        const timer = scope.setTimeout(done, voicesWaitMs);
        synthesis.addEventListener('voiceschanged', done);
      });
    },
    onVoicesChanged(listener) {
      const changed = () => {
        known = true;
        listener();
      };
      synthesis.addEventListener('voiceschanged', changed);
      return () => synthesis.removeEventListener('voiceschanged', changed);
    },
    speak(request, callbacks) {
      const voice = platformVoices().find((candidate) => candidate.voiceURI === request.voiceId);
      if (voice === undefined) {
        void Promise.resolve().then(() => callbacks.onError('voice-unavailable'));
        return;
      }
      const utterance = new Utterance(request.text);
      utterance.voice = voice;
      utterance.lang = voice.lang;
      utterance.rate = request.rate;
      utterance.pitch = request.pitch;
      utterance.onend = () => {
        if (current !== utterance) return;
        current = null;
        callbacks.onEnd();
      };
      utterance.onerror = (event) => {
        if (current !== utterance) return;
        current = null;
        callbacks.onError(event.error);
      };
      // Held while it speaks: an utterance that nothing refers to may lose its events.
      current = utterance;
      synthesis.speak(utterance);
    },
    pause: () => synthesis.pause(),
    resume: () => synthesis.resume(),
    cancel() {
      current = null;
      synthesis.cancel();
      synthesis.resume();
    },
  };
}
