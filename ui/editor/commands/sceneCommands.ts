/**
 * Structure commands addressed by element ids, for the views outside the editor: insert, move and
 * describe scenes; insert, change and remove sections; point a choice at a scene; replace the whole
 * document. Each is one transaction; each answers false and changes nothing when it cannot act.
 */
import type { Node as PMNode } from '@tiptap/pm/model';
import { closeHistory } from '@tiptap/pm/history';
import { Selection, TextSelection, type Command, type EditorState, type Transaction } from '@tiptap/pm/state';
import { yUndoPluginKey } from '@tiptap/y-tiptap';
import { sceneDataSchema, type ScreenplayContent, type SceneData } from '../../screenplay/contentSchema';
import { notARevision } from '../extensions/revisionTracking';
import { contentToEditorDoc } from '../schema/convert';
import { elementCount, elementPos, elementsBetween, forEachElement } from '../schema/elements';
import { elementIdOf, sceneDataOf } from '../schema/queries';

const sceneLike = (node: PMNode) => node.type.name === 'scene_heading' || node.type.name === 'page';
const endsScene = (node: PMNode) => sceneLike(node) || node.type.name === 'section';

interface Range {
  from: number;
  to: number;
  node: PMNode;
}

function findElement(doc: PMNode, id: string, accept: (node: PMNode) => boolean): Range | undefined {
  let found: Range | undefined;
  forEachElement(doc, (node, offset) => {
    if (found === undefined && accept(node) && elementIdOf(node) === id) found = { from: offset, to: offset + node.nodeSize, node };
  });
  return found;
}

/** The scene of a heading: the heading and everything up to the next scene or section. */
export function sceneRange(doc: PMNode, sceneId: string): Range | undefined {
  const heading = findElement(doc, sceneId, sceneLike);
  if (heading === undefined) return undefined;
  let to = heading.to;
  let passed = false;
  forEachElement(doc, (node, offset) => {
    if (offset < heading.to || passed) return;
    if (endsScene(node)) passed = true;
    else to = offset + node.nodeSize;
  });
  return { from: heading.from, to, node: heading.node };
}

/** Closes the open undo group, of the editor's history and of the shared undo manager. */
export function cutUndo(state: EditorState, tr: Transaction): Transaction {
  yUndoPluginKey.getState(state)?.undoManager?.stopCapturing();
  return closeHistory(tr);
}

const dispatchWith = (state: EditorState, dispatch: ((tr: Transaction) => void) | undefined, build: (tr: Transaction) => Transaction) => {
  if (dispatch) dispatch(build(state.tr));
  return true;
};

export interface InsertSceneOptions {
  beforeSceneId?: string | undefined;
  id?: string | undefined;
}

export function insertScene(afterSceneId: string | undefined, headingText: string, synopsis: string, options: InsertSceneOptions = {}): Command {
  return (state, dispatch) => {
    const { scene_heading: headingType, action } = state.schema.nodes;
    if (headingType === undefined || action === undefined) return false;
    let at = elementPos(state.doc, elementCount(state.doc));
    if (options.beforeSceneId !== undefined) {
      const before = sceneRange(state.doc, options.beforeSceneId);
      if (before === undefined) return false;
      at = before.from;
    } else if (afterSceneId !== undefined) {
      const after = sceneRange(state.doc, afterSceneId);
      if (after === undefined) return false;
      at = after.to;
    }
    const trimmed = synopsis.trim();
    const text = headingText.trim();
    const heading = headingType.create({ id: options.id ?? null, scene: trimmed === '' ? null : { synopsis: trimmed } }, text === '' ? null : state.schema.text(text));
    return dispatchWith(state, dispatch, (tr) => {
      tr.insert(at, [heading, action.create()]);
      return tr.setSelection(TextSelection.create(tr.doc, at + 1 + heading.content.size)).scrollIntoView();
    });
  };
}

export function updateSceneMeta(sceneId: string, partial: Partial<Record<keyof SceneData, unknown>>): Command {
  return (state, dispatch) => {
    const scene = sceneRange(state.doc, sceneId);
    if (scene === undefined) return false;
    const merged: Record<string, unknown> = { ...(sceneDataOf(scene.node) ?? {}), ...partial };
    for (const [key, value] of Object.entries(merged)) if (value === null || value === undefined || value === '') delete merged[key];
    const checked = sceneDataSchema.safeParse(merged);
    if (!checked.success) return false;
    const value = Object.keys(checked.data).length === 0 ? null : checked.data;
    return dispatchWith(state, dispatch, (tr) => tr.setNodeAttribute(scene.from, 'scene', value).setMeta(notARevision, true));
  };
}

function moveRange(state: EditorState, dispatch: ((tr: Transaction) => void) | undefined, range: Range, target: number): boolean {
  if (target > range.from && target < range.to) return false;
  return dispatchWith(state, dispatch, (tr) => {
    const elements = elementsBetween(state.doc, range.from, range.to);
    tr.delete(range.from, range.to);
    const at = target >= range.to ? target - (range.to - range.from) : target;
    tr.insert(at, elements);
    return tr.setSelection(TextSelection.near(tr.doc.resolve(at + 1))).scrollIntoView();
  });
}

export function moveScene(sceneId: string, targetSceneId: string, place: 'before' | 'after'): Command {
  return (state, dispatch) => {
    if (sceneId === targetSceneId) return false;
    const scene = sceneRange(state.doc, sceneId);
    const target = sceneRange(state.doc, targetSceneId);
    if (scene === undefined || target === undefined) return false;
    return moveRange(state, dispatch, scene, place === 'before' ? target.from : target.to);
  };
}

export function moveSceneNextTo(sceneId: string, sectionId: string, place: 'before' | 'after'): Command {
  return (state, dispatch) => {
    const scene = sceneRange(state.doc, sceneId);
    const section = findElement(state.doc, sectionId, (node) => node.type.name === 'section');
    if (scene === undefined || section === undefined) return false;
    return moveRange(state, dispatch, scene, place === 'before' ? section.from : section.to);
  };
}

export function insertSection(id: string, level: 1 | 2 | 3, text: string, beforeSceneId?: string): Command {
  return (state, dispatch) => {
    const section = state.schema.nodes.section;
    if (section === undefined) return false;
    let at = elementPos(state.doc, elementCount(state.doc));
    if (beforeSceneId !== undefined) {
      const scene = sceneRange(state.doc, beforeSceneId);
      if (scene === undefined) return false;
      at = scene.from;
    }
    const node = section.create({ id, level }, text === '' ? null : state.schema.text(text));
    return dispatchWith(state, dispatch, (tr) => tr.insert(at, node).setMeta(notARevision, true));
  };
}

export function updateSection(sectionId: string, level?: 1 | 2 | 3, text?: string): Command {
  return (state, dispatch) => {
    const section = findElement(state.doc, sectionId, (node) => node.type.name === 'section');
    if (section === undefined) return false;
    const tr = state.tr;
    if (level !== undefined && level !== section.node.attrs.level) tr.setNodeAttribute(section.from, 'level', level);
    if (text !== undefined && text !== section.node.textContent) {
      const start = section.from + 1;
      if (text === '') tr.delete(start, start + section.node.content.size);
      else tr.replaceWith(start, start + section.node.content.size, state.schema.text(text));
    }
    if (!tr.docChanged) return false;
    dispatch?.(tr.setMeta(notARevision, true));
    return true;
  };
}

export function removeSection(sectionId: string): Command {
  return (state, dispatch) => {
    const section = findElement(state.doc, sectionId, (node) => node.type.name === 'section');
    if (section === undefined) return false;
    return dispatchWith(state, dispatch, (tr) => tr.delete(section.from, section.to).setMeta(notARevision, true));
  };
}

export function setChoiceTarget(choiceId: string, target: string | null): Command {
  return (state, dispatch) => {
    const choice = findElement(state.doc, choiceId, (node) => node.type.name === 'choice');
    if (choice === undefined || (choice.node.attrs.target ?? null) === target) return false;
    return dispatchWith(state, dispatch, (tr) => tr.setNodeAttribute(choice.from, 'target', target));
  };
}

export function replaceDocument(content: ScreenplayContent): Command {
  return (state, dispatch) => {
    const doc = state.schema.nodeFromJSON(contentToEditorDoc(content));
    return dispatchWith(state, dispatch, (tr) => {
      const cut = cutUndo(state, tr);
      cut.replaceWith(0, state.doc.content.size, doc.content);
      return cut.setSelection(Selection.atStart(cut.doc)).setMeta(notARevision, true).scrollIntoView();
    });
  };
}
