import { Schema } from '@tiptap/pm/model';
import { EditorState, type Transaction } from '@tiptap/pm/state';
import { describe, expect, it } from 'vitest';
import type { SceneEntry } from '../../screenplay/sceneIndex';
import { moveScene, updateSceneMeta } from './sceneOperations';

const element = { content: 'text*', group: 'block', attrs: { id: { default: '' }, scene: { default: null } } };
const schema = new Schema({ nodes: { doc: { content: 'block+' }, text: {}, scene_heading: element, action: element } });

// Three scenes: A (heading + 1 action), B (heading + 2 actions), C (heading).
const doc = schema.node('doc', null, [
  schema.node('scene_heading', { id: 'A' }, [schema.text('A')]),
  schema.node('action', { id: 'a1' }, [schema.text('a1')]),
  schema.node('scene_heading', { id: 'B', scene: { color: 'red' } }, [schema.text('B')]),
  schema.node('action', { id: 'b1' }, [schema.text('b1')]),
  schema.node('action', { id: 'b2' }, [schema.text('b2')]),
  schema.node('scene_heading', { id: 'C' }, [schema.text('C')]),
]);
const scenes = [
  { id: 'A', elementIndex: 0, elementCount: 2 },
  { id: 'B', elementIndex: 2, elementCount: 3 },
  { id: 'C', elementIndex: 5, elementCount: 1 },
] as SceneEntry[];

const ids = (state: EditorState) => {
  const out: string[] = [];
  state.doc.forEach((node) => out.push(node.attrs.id as string));
  return out;
};

function run(command: (state: EditorState, dispatch: (tr: Transaction) => void) => boolean) {
  let state = EditorState.create({ doc });
  let meta: unknown;
  const ok = command(state, (tr) => {
    meta = tr.getMeta('notARevision');
    state = state.apply(tr);
  });
  return { ok, state, meta };
}

describe('scene operations', () => {
  it.each<[string, string, 'before' | 'after', string[] | null]>([
    ['B', 'A', 'before', ['B', 'b1', 'b2', 'A', 'a1', 'C']],
    ['A', 'C', 'after', ['B', 'b1', 'b2', 'C', 'A', 'a1']],
    ['C', 'B', 'before', ['A', 'a1', 'C', 'B', 'b1', 'b2']],
    ['A', 'B', 'before', null],
    ['B', 'A', 'after', null],
    ['A', 'A', 'after', null],
    ['X', 'A', 'after', null],
  ])('moves %s %s %s', (moved, target, place, expected) => {
    const result = run((state, dispatch) => moveScene(state, dispatch, scenes, moved, target, place));
    expect(result.ok).toBe(expected !== null);
    expect(ids(result.state)).toEqual(expected ?? ids(EditorState.create({ doc })));
    if (expected) expect(result.meta).toBeUndefined();
  });

  it('merges scene data, removes cleared keys and stores empty data as null', () => {
    const colored = run((state, dispatch) => updateSceneMeta(state, dispatch, 'B', { synopsis: 'Streit', color: null }));
    expect(colored).toMatchObject({ ok: true, meta: true });
    expect(colored.state.doc.child(2).attrs.scene).toEqual({ synopsis: 'Streit' });
    const cleared = run((state, dispatch) => updateSceneMeta(state, dispatch, 'B', { color: null }));
    expect(cleared.state.doc.child(2).attrs.scene).toBeNull();
    expect(run((state, dispatch) => updateSceneMeta(state, dispatch, 'B', { color: 'red' })).ok).toBe(false);
    expect(run((state, dispatch) => updateSceneMeta(state, dispatch, 'nope', { color: 'red' })).ok).toBe(false);
  });
});
