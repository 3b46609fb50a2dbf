/**
 * Choosing scenes for a printout: the selection text of the PDF dialog ("1, 4–7; 12A") read
 * against the scene numbers of the index, and the content reduced to the chosen scenes, whose
 * headings keep the numbers they have in the full script.
 */
import type { ScreenplayContent, ScriptElement } from '../screenplay/contentSchema';
import { indexContent, type SceneEntry } from '../screenplay/sceneIndex';

export type SceneSelection = { ids: string[]; unknown: string[] };

const rangePattern = /^(.*?)\s*[-–—]\s*(.*)$/su;

export function parseSceneSelection(text: string, scenes: readonly Pick<SceneEntry, 'id' | 'number'>[]): SceneSelection {
  const position = new Map<string, number>();
  scenes.forEach((scene, i) => {
    const key = scene.number.toUpperCase();
    if (!position.has(key)) position.set(key, i);
  });
  const chosen = new Set<number>();
  const unknown: string[] = [];
  for (const raw of text.split(/[,;]+/u)) {
    const part = raw.trim();
    if (part === '') continue;
    const range = rangePattern.exec(part);
    const start = (range !== null ? range[1]! : part).trim().toUpperCase();
    const end = range !== null ? range[2]!.trim().toUpperCase() : start;
    const from = position.get(start);
    const to = position.get(end);
    if (from === undefined || to === undefined) {
      unknown.push(part);
      continue;
    }
    for (let i = Math.min(from, to); i <= Math.max(from, to); i++) chosen.add(i);
  }
  const ids = [...chosen].sort((a, b) => a - b).map((i) => scenes[i]!.id);
  return { ids, unknown };
}

export function selectScenes(content: ScreenplayContent, sceneIds: readonly string[]): ScreenplayContent {
  const wanted = new Set(sceneIds);
  const elements: ScriptElement[] = [];
  for (const scene of indexContent(content).scenes) {
    if (!wanted.has(scene.id)) continue;
    const slice = content.elements.slice(scene.elementIndex, scene.elementIndex + scene.elementCount);
    const heading = slice[0];
    if (heading?.type === 'scene_heading') slice[0] = { ...heading, scene: { ...heading.scene, lockedNumber: scene.number } };
    elements.push(...slice);
  }
  return { ...content, elements };
}
