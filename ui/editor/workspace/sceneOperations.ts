/**
 * Scene operations the workspace asks of the open editor: moving a scene (its heading and every
 * element up to the next scene) before or after another, and changing a scene's data. Each is
 * one transaction; the data change is kept out of revision marking, a move is not.
 */
import { Fragment } from '@tiptap/pm/model';
import type { EditorState, Transaction } from '@tiptap/pm/state';
import type { SceneData } from '../../screenplay/contentSchema';
import type { SceneEntry } from '../../screenplay/sceneIndex';
import type { ScenePlace } from './session';

type Dispatch = (tr: Transaction) => void;
export type SceneChanges = Partial<{ [K in keyof SceneData]: SceneData[K] | null }>;

function range(state: EditorState, scene: Pick<SceneEntry, 'elementIndex' | 'elementCount'>): { from: number; to: number } {
  let from = 0;
  let to = 0;
  let at = 0;
  state.doc.forEach((node, pos) => {
    if (at === scene.elementIndex) from = pos;
    if (at < scene.elementIndex + scene.elementCount) to = pos + node.nodeSize;
    at += 1;
  });
  return { from, to };
}

export function moveScene(
  state: EditorState,
  dispatch: Dispatch,
  scenes: readonly SceneEntry[],
  sceneId: string,
  targetId: string,
  place: ScenePlace,
): boolean {
  const moved = scenes.find((scene) => scene.id === sceneId);
  const target = scenes.find((scene) => scene.id === targetId);
  if (!moved || !target || moved === target) return false;
  const source = range(state, moved);
  const goal = range(state, target);
  const insertAt = place === 'before' ? goal.from : goal.to;
  if (insertAt >= source.from && insertAt <= source.to) return false;
  const nodes = state.doc.slice(source.from, source.to).content;
  const tr = state.tr.delete(source.from, source.to);
  tr.insert(tr.mapping.map(insertAt), Fragment.from(nodes));
  dispatch(tr);
  return true;
}

export function updateSceneMeta(state: EditorState, dispatch: Dispatch, sceneId: string, changes: SceneChanges): boolean {
  let found: number | null = null;
  state.doc.forEach((node, pos) => {
    if (found === null && node.type.name === 'scene_heading' && node.attrs.id === sceneId) found = pos;
  });
  if (found === null) return false;
  const node = state.doc.nodeAt(found)!;
  const next: Record<string, unknown> = { ...((node.attrs.scene as Record<string, unknown> | null) ?? {}) };
  for (const [key, value] of Object.entries(changes)) {
    if (value === null || value === undefined || value === '') delete next[key];
    else next[key] = value;
  }
  const scene = Object.keys(next).length === 0 ? null : next;
  if (JSON.stringify(scene) === JSON.stringify(node.attrs.scene ?? null)) return false;
  dispatch(state.tr.setNodeMarkup(found, undefined, { ...node.attrs, scene }).setMeta('notARevision', true));
  return true;
}
