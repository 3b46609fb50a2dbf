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

export type SpeechEngineOptions = {
  /**
   * Every voice of the platform runs on the device, whatever it reports: the desktop web view
   * speaks only through its built-in synthesizer but marks its voices as not local.
   */
  allVoicesLocal?: boolean;
};

/** A voice's id: its URI, or its name and language where the platform gives no URI. */
const voiceId = (voice: SpeechSynthesisVoice) => (voice.voiceURI !== '' ? voice.voiceURI : `${voice.name}|${voice.lang}`);

export function createSpeechEngine(scope: SpeechScope = globalThis as unknown as SpeechScope, options: SpeechEngineOptions = {}): SpeechEngine {
  const synthesis = scope.speechSynthesis;
  const Utterance = scope.SpeechSynthesisUtterance;
  if (synthesis === undefined || Utterance === undefined) return standbyEngine();
  let known = false;
  let current: SpeechSynthesisUtterance | null = null;

  const platformVoices = (): SpeechSynthesisVoice[] => {
    const seen = new Set<string>();
    const kept: SpeechSynthesisVoice[] = [];
    for (const voice of synthesis.getVoices()) {
      const id = voiceId(voice);
      if ((!voice.localService && options.allVoicesLocal !== true) || seen.has(id)) continue;
      seen.add(id);
      kept.push(voice);
    }
    return kept;
  };
  const voices = (): Voice[] => {
    const all = synthesis.getVoices();
    if (all.length > 0) known = true;
    return platformVoices().map((voice) => ({ id: voiceId(voice), name: voice.name, lang: voice.lang, isDefault: voice.default }));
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
      const voice = platformVoices().find((candidate) => voiceId(candidate) === request.voiceId);
      if (voice === undefined) {
        void Promise.resolve().then(() => callbacks.onError('voice-unavailable'));
        return;
      }
      const utterance = new Utterance(request.text);
      utterance.voice = voice;
      utterance.lang = voice.lang;
      utterance.rate = request.rate;
      utterance.pitch = request.pitch;
      // The callbacks run after the platform's event has returned: the desktop web view never
      // ends an utterance that was spoken from within the end event of the one before.
      utterance.onend = () => {
        if (current !== utterance) return;
        current = null;
        scope.setTimeout(() => callbacks.onEnd(), 0);
      };
      utterance.onerror = (event) => {
        if (current !== utterance) return;
        current = null;
        scope.setTimeout(() => callbacks.onError(event.error), 0);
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
