/**
 * Character highlights: the project's list of marked characters with their marker colours, and
 * who speaks each element so that a marked character's cue and speech can be coloured.
 */
import { parseCue } from './cues';

export const highlightColors = ['yellow', 'green', 'blue', 'violet', 'orange', 'teal'] as const;
export type HighlightColor = (typeof highlightColors)[number];
export type HighlightedCharacter = { name: string; color: HighlightColor };
export type HighlightList = { projectId: string | null; characters: readonly HighlightedCharacter[] };

export const emptyHighlights: HighlightList = { projectId: null, characters: [] };

/** The list as seen from a project: another project's list reads as empty. */
export function highlightsOf(list: HighlightList, projectId: string | null): readonly HighlightedCharacter[] {
  return list.projectId !== null && list.projectId === projectId ? list.characters : [];
}

function leastUsedColor(characters: readonly HighlightedCharacter[]): HighlightColor {
  let best: HighlightColor = highlightColors[0];
  let bestCount = Infinity;
  for (const color of highlightColors) {
    const count = characters.filter((character) => character.color === color).length;
    if (count < bestCount) {
      best = color;
      bestCount = count;
    }
  }
  return best;
}

export function toggleHighlight(list: HighlightList, projectId: string, name: string): HighlightList {
  const characters = highlightsOf(list, projectId);
  if (characters.some((character) => character.name === name)) {
    return { projectId, characters: characters.filter((character) => character.name !== name) };
  }
  return { projectId, characters: [...characters, { name, color: leastUsedColor(characters) }] };
}

export function highlightColorOf(list: HighlightList, projectId: string | null, name: string): HighlightColor | null {
  return highlightsOf(list, projectId).find((character) => character.name === name)?.color ?? null;
}

const speechTypes: ReadonlySet<string> = new Set(['parenthetical', 'dialogue', 'lyrics']);
const transparentTypes: ReadonlySet<string> = new Set(['note', 'section', 'page_break']);

/** For each element the character who speaks it, or null. */
export function speakerOfElements(elements: readonly { type: string; text: string }[], locale: string): (string | null)[] {
  let speaker: string | null = null;
  return elements.map((element) => {
    if (element.type === 'character') {
      const name = parseCue(element.text, locale).name;
      speaker = name === '' ? null : name;
      return speaker;
    }
    if (speechTypes.has(element.type)) return speaker;
    if (!transparentTypes.has(element.type)) speaker = null;
    return null;
  });
}
