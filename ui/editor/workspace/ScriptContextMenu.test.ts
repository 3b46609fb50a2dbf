// @vitest-environment jsdom
import { Schema } from '@tiptap/pm/model';
import { EditorState } from '@tiptap/pm/state';
import { EditorView } from '@tiptap/pm/view';
import { describe, expect, it } from 'vitest';
import { menuTarget } from './ScriptContextMenu';

const element = { content: 'text*', attrs: { id: { default: '' }, level: { default: 1 } }, toDOM: () => ['p', 0] as const };
const schema = new Schema({ nodes: { doc: { content: 'block+' }, text: {}, character: { ...element, group: 'block' }, section: { ...element, group: 'block' }, action: { ...element, group: 'block' } } });

describe('context menu target', () => {
  it('offers the cue name, the section and nothing elsewhere', () => {
    const doc = schema.node('doc', null, [
      schema.node('character', { id: 'c' }, [schema.text('Anna (O.S.) ^')]),
      schema.node('section', { id: 's', level: 2 }, [schema.text(' Showdown ')]),
      schema.node('section', { id: 'e', level: 3 }),
      schema.node('action', { id: 'a' }, [schema.text('Regen.')]),
      schema.node('character', { id: 'x' }),
    ]);
    const view = new EditorView(document.createElement('div'), { state: EditorState.create({ doc }) });
    const start = (at: number) => {
      let pos = 0;
      for (let i = 0; i < at; i += 1) pos += doc.child(i).nodeSize;
      return pos + 1;
    };
    expect(menuTarget(view, start(0) + 2, 'de-DE')).toEqual({ kind: 'cue', name: 'ANNA' });
    expect(menuTarget(view, start(1), 'de-DE')).toEqual({ kind: 'section', id: 's', text: 'Showdown', level: 2 });
    expect(menuTarget(view, start(2), 'de-DE')).toEqual({ kind: 'section', id: 'e', text: '', level: 3 });
    expect(menuTarget(view, start(3), 'de-DE')).toBeNull();
    expect(menuTarget(view, start(4), 'de-DE')).toBeNull();
    view.destroy();
  });
});
