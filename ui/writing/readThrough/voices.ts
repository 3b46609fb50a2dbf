/**
 * Who reads what: the narrator's and each character's voice with a pitch that tells apart roles
 * sharing one voice, the saved choices of a project, and the reading rates offered.
 */
import type { ScriptLanguage } from '../../screenplay/contentSchema';
import type { VoiceChoices, VoiceEntry } from '../../shell/settings';

export type Voice = { id: string; name: string; lang: string; isDefault: boolean };
export type AssignedVoice = { voiceId: string; pitch: number; chosen: boolean };
export type VoiceAssignment = { narrator: AssignedVoice | null; characters: Map<string, AssignedVoice>; foreign: boolean };

export const automaticVoice = '#automatic';
export const voiceChoicesLimit = 48_000;
export const readingRates = [0.5, 0.75, 1, 1.25, 1.5, 1.75, 2] as const;
const pitches = [1, 0.8, 1.2, 0.9, 1.1, 0.7, 1.3];

const primaryLanguage = (tag: string) => tag.split(/[-_]/)[0]!.toLowerCase();

export function assignVoices(cueNames: readonly string[], voices: readonly Voice[], language: ScriptLanguage, saved: VoiceEntry | undefined): VoiceAssignment {
  if (voices.length === 0) return { narrator: null, characters: new Map(), foreign: false };
  const own = voices.filter((voice) => primaryLanguage(voice.lang) === language);
  const foreign = own.length === 0;
  const preferred = foreign ? voices : own;
  const exists = (id: string | undefined): id is string => id !== undefined && voices.some((voice) => voice.id === id);
  const narratorChosen = exists(saved?.narrator);
  const narratorId = narratorChosen ? saved!.narrator! : (preferred.find((voice) => voice.isDefault) ?? preferred[0] ?? voices[0]!).id;
  const counts = new Map<string, number>([[narratorId, 1]]);
  const bump = (id: string) => counts.set(id, (counts.get(id) ?? 0) + 1);
  const picked = new Map<string, { voiceId: string; chosen: boolean }>();
  for (const name of cueNames) {
    const choice = saved?.characters?.[name];
    if (exists(choice)) {
      picked.set(name, { voiceId: choice, chosen: true });
      bump(choice);
    }
  }
  for (const name of cueNames) {
    if (picked.has(name)) continue;
    let best = preferred[0]!;
    for (const voice of preferred) if ((counts.get(voice.id) ?? 0) < (counts.get(best.id) ?? 0)) best = voice;
    picked.set(name, { voiceId: best.id, chosen: false });
    bump(best.id);
  }
  const users = new Map<string, number>();
  const pitchFor = (id: string) => {
    const k = users.get(id) ?? 0;
    users.set(id, k + 1);
    return pitches[k % pitches.length]!;
  };
  const narrator = { voiceId: narratorId, pitch: pitchFor(narratorId), chosen: narratorChosen };
  const characters = new Map<string, AssignedVoice>();
  for (const name of cueNames) {
    const { voiceId, chosen } = picked.get(name)!;
    characters.set(name, { voiceId, pitch: pitchFor(voiceId), chosen });
  }
  return { narrator, characters, foreign };
}

export function voiceOf(assignment: VoiceAssignment, speaker: string | null): AssignedVoice | null {
  return (speaker === null ? undefined : assignment.characters.get(speaker)) ?? assignment.narrator;
}

export function saveVoiceChoice(choices: VoiceChoices, projectId: string, speaker: string | null, voiceId: string, now: number): VoiceChoices {
  const entry = choices[projectId] ?? {};
  const voice = voiceId === automaticVoice ? undefined : voiceId;
  const narrator = speaker === null ? voice : entry.narrator;
  const characters = { ...entry.characters };
  if (speaker !== null) {
    if (voice === undefined) delete characters[speaker];
    else characters[speaker] = voice;
  }
  const rebuilt: VoiceEntry = { at: now };
  if (narrator !== undefined) rebuilt.narrator = narrator;
  if (Object.keys(characters).length > 0) rebuilt.characters = characters;
  const others = Object.entries(choices)
    .filter(([key]) => key !== projectId)
    .sort(([, a], [, b]) => (b.at ?? 0) - (a.at ?? 0));
  const build = () => {
    const result: VoiceChoices = Object.fromEntries(others);
    if (rebuilt.narrator !== undefined || rebuilt.characters !== undefined) result[projectId] = rebuilt;
    return result;
  };
  let result = build();
  while (JSON.stringify(result).length > voiceChoicesLimit && others.length > 0) {
    others.pop();
    result = build();
  }
  return result;
}

/** The offered rate nearest to a stored one; a tie goes to 1 when it is one of the two, else to the lower. */
export function nearestRate(value: number): number {
  let best: number = readingRates[0];
  for (const rate of readingRates) {
    const distance = Math.abs(rate - value);
    const bestDistance = Math.abs(best - value);
    if (distance < bestDistance || (distance === bestDistance && rate === 1)) best = rate;
  }
  return best;
}

export function voiceDisplayName(name: string): string {
  let shown = name.replace(/^(?:Microsoft|Google|Apple) /u, '');
  const dash = shown.indexOf(' - ');
  if (dash >= 0) shown = shown.slice(0, dash);
  shown = shown.trim();
  return shown === '' ? name : shown;
}
