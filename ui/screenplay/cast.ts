/**
 * The cast of a project: the speaking roles gathered from the scene indexes of its screenplays,
 * then the names that have a role profile but no lines.
 */
import { elementText } from './content';
import type { ScreenplayContent } from './contentSchema';
import { conventionsFor, countWords } from './conventions';
import { parseCue } from './cues';
import type { CharacterEntry, ScriptIndex } from './sceneIndex';

// Between the names of a joint cue: "EDWARD AND WILL", "NINA UND JO", "A & B", "A/B".
const jointSeparator = /\s+(?:AND|UND)\s+|\s*[&/]\s*/u;

/**
 * The names a cue speaks for when it joins names the script already has ("EDWARD AND WILL" with
 * EDWARD and WILL known), in the cue's order; none when the cue is a name of its own.
 */
export function jointCueNames(name: string, known: ReadonlySet<string>): string[] | undefined {
  const parts = name.split(jointSeparator).map((part) => part.trim());
  if (parts.length < 2) return undefined;
  return parts.every((part) => part !== '' && part !== name && known.has(part)) ? [...new Set(parts)] : undefined;
}

/** Every name that speaks in the scripts. */
export function spokenNames(scripts: readonly { index: Pick<ScriptIndex, 'characters'> }[]): Set<string> {
  return new Set(scripts.flatMap(({ index }) => index.characters.map((character) => character.name)));
}

const collators = new Map<string, Intl.Collator>();

/**
 * The speaking characters of a script, as its scene index has them (`indexContent(content).characters`),
 * read without measuring lines or paginating: only the cues, the dialogue and lyrics after them
 * and the scenes they stand in. A scene or comic page opens a scene, a section ends it; words in
 * an omitted scene do not count, its cues do.
 */
export function scriptCharacters(content: Pick<ScreenplayContent, 'meta' | 'elements'>): CharacterEntry[] {
  const { locale } = conventionsFor(content.meta.language);
  const characters = new Map<string, CharacterEntry & { scenes: Set<string> }>();
  let scene: string | undefined;
  let omitted = false;
  let speaker: (CharacterEntry & { scenes: Set<string> }) | undefined;
  for (const element of content.elements) {
    switch (element.type) {
      case 'scene_heading':
      case 'page':
        scene = element.id;
        omitted = element.type === 'scene_heading' && element.scene?.omitted === true;
        speaker = undefined;
        break;
      case 'section':
        scene = undefined;
        omitted = false;
        speaker = undefined;
        break;
      case 'character': {
        speaker = undefined;
        const name = parseCue(elementText(element), locale).name;
        if (name === '') break;
        speaker = characters.get(name);
        if (speaker === undefined) {
          speaker = { name, cueCount: 0, sceneCount: 0, dialogueWords: 0, firstSceneId: undefined, lastSceneId: undefined, scenes: new Set() };
          characters.set(name, speaker);
        }
        speaker.cueCount += 1;
        if (scene !== undefined) {
          speaker.scenes.add(scene);
          speaker.firstSceneId ??= scene;
          speaker.lastSceneId = scene;
        }
        break;
      }
      case 'dialogue':
      case 'lyrics':
        if (speaker !== undefined && !omitted) speaker.dialogueWords += countWords(elementText(element));
        break;
      case 'parenthetical':
        break;
      default:
        speaker = undefined;
    }
  }
  let collator = collators.get(locale);
  if (collator === undefined) {
    collator = new Intl.Collator(locale);
    collators.set(locale, collator);
  }
  return [...characters.values()]
    .map(({ scenes, ...entry }) => ({ ...entry, sceneCount: scenes.size }))
    .sort((a, b) => b.cueCount - a.cueCount || collator.compare(a.name, b.name));
}

export type CastAppearance = { documentId: string; sceneCount: number; cueCount: number };
export type CastRole = { name: string; appearances: CastAppearance[]; sceneCount: number; cueCount: number; dialogueWords: number };
export type CastEntry<P> = { name: string; role: CastRole | null; profile: P | null };

/**
 * Per character name: where it speaks (one appearance per screenplay, in the given order) and its
 * scenes, cues and words of dialogue summed. Sorted by appearances, scenes and cues (each
 * descending), then by name.
 */
export function aggregateCast(
  scripts: readonly { documentId: string; index: Pick<ScriptIndex, 'characters'> }[],
  collator = new Intl.Collator(),
): CastRole[] {
  const roles = new Map<string, CastRole>();
  for (const { documentId, index } of scripts) {
    for (const character of index.characters) {
      let role = roles.get(character.name);
      if (!role) {
        role = { name: character.name, appearances: [], sceneCount: 0, cueCount: 0, dialogueWords: 0 };
        roles.set(character.name, role);
      }
      role.appearances.push({ documentId, sceneCount: character.sceneCount, cueCount: character.cueCount });
      role.sceneCount += character.sceneCount;
      role.cueCount += character.cueCount;
      role.dialogueWords += character.dialogueWords;
    }
  }
  return [...roles.values()].sort(
    (a, b) =>
      b.appearances.length - a.appearances.length ||
      b.sceneCount - a.sceneCount ||
      b.cueCount - a.cueCount ||
      collator.compare(a.name, b.name),
  );
}

/** The speaking roles with their profiles, then the profiled names without lines, sorted. */
export function castEntries<P>(roles: readonly CastRole[], profiles: ReadonlyMap<string, P> | null, collator = new Intl.Collator()): CastEntry<P>[] {
  const speaking = roles.map((role) => ({ name: role.name, role, profile: profiles?.get(role.name) ?? null }));
  const spoken = new Set(roles.map((role) => role.name));
  const silent = [...(profiles?.entries() ?? [])]
    .filter(([name]) => !spoken.has(name))
    .sort(([a], [b]) => collator.compare(a, b))
    .map(([name, profile]) => ({ name, role: null, profile }));
  return [...speaking, ...silent];
}
