/**
 * Finding scenes by a typed query: case, umlauts, "ß" and accents do not matter, every term must
 * occur in the scene's number, heading, synopsis, notes or cast, and a scene whose number is the
 * query itself comes first.
 */
import type { SceneEntry } from '../../screenplay/sceneIndex';

export type SearchableScene = Pick<SceneEntry, 'number' | 'headingText' | 'characters'> & {
  meta?: { synopsis?: string | undefined; notes?: string | undefined } | undefined;
};

export function normaliseSearchText(text: string, locale: string): string {
  return text.toLocaleLowerCase(locale).replace(/ß/g, 'ss').normalize('NFD').replace(/\p{M}/gu, '');
}

const searchableText = (scene: SearchableScene, locale: string) =>
  normaliseSearchText(
    [scene.number, scene.headingText, scene.meta?.synopsis ?? '', scene.meta?.notes ?? '', ...scene.characters].join(' '),
    locale,
  );

export function filterScenes<T extends SearchableScene>(scenes: readonly T[], query: string, locale: string): readonly T[] {
  const terms = normaliseSearchText(query, locale).split(/\s+/).filter((term) => term !== '');
  if (terms.length === 0) return scenes;
  const matches = scenes.filter((scene) => {
    const text = searchableText(scene, locale);
    return terms.every((term) => text.includes(term));
  });
  const number = query.trim().toLocaleUpperCase(locale);
  const first = matches.findIndex((scene) => scene.number === number);
  if (first <= 0) return matches;
  return [matches[first] as T, ...matches.slice(0, first), ...matches.slice(first + 1)];
}
