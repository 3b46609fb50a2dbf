// @vitest-environment jsdom
import { Editor } from '@tiptap/core';
import type { PluginKey } from '@tiptap/pm/state';
import { TextSelection } from '@tiptap/pm/state';
import type { Decoration, DecorationSet } from '@tiptap/pm/view';
import { redo as sharedRedo, undo as sharedUndo, yUndoPluginKey } from '@tiptap/y-tiptap';
import { afterEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { createContent } from '../../screenplay/content';
import type { ScriptElement } from '../../screenplay/contentSchema';
import { screenplayEditorExtensions } from '../assembly';
import { applySearch, clearSearch, emptySettings, replaceAll } from '../find/commands';
import { forEachElement } from '../schema/elements';
import { seedScreenplayDoc } from '../sharedDoc';
import { drawnElements, textStart } from '../testing/grouped';
import { testContext } from '../testing/harness';
import { dualDialogueKey, revisionStarsKey, sceneNumbersKey } from './pageMarkPlugins';
import { pageViewKey } from './pageViewPlugin';

const editors: Editor[] = [];
afterEach(() => {
  for (const editor of editors.splice(0)) editor.destroy();
  document.body.innerHTML = '';
});

const line = (id: string, type: ScriptElement['type'], text: string, extra: Partial<ScriptElement> = {}): ScriptElement => ({ id, type, content: [{ text }], ...extra }) as ScriptElement;

// Scenes with rain in their action and dialogue, one dual dialogue, long enough for page breaks.
function script(): ScriptElement[] {
  const elements: ScriptElement[] = [];
  for (let scene = 1; scene <= 8; scene += 1) {
    elements.push(line(`h${scene}`, 'scene_heading', `INT. HAUS ${scene} - TAG`));
    elements.push(line(`a${scene}`, 'action', `Regen am Haus. ${'Es regnet weiter und niemand geht hinaus. '.repeat(12)}`));
    elements.push(line(`c${scene}`, 'character', 'MIA'));
    elements.push(line(`d${scene}`, 'dialogue', `Noch mehr Regen. ${'Ich warte hier. '.repeat(6)}`));
    if (scene === 4) {
      elements.push(line(`c${scene}b`, 'character', 'NOAH', { dual: true } as Partial<ScriptElement>));
      elements.push(line(`d${scene}b`, 'dialogue', 'Regen, sagst du?'));
    }
  }
  return elements;
}

async function sharedEditor(): Promise<Editor> {
  const doc = new Y.Doc();
  seedScreenplayDoc(doc, { ...createContent('T', 'de', 'screenplay-a4'), elements: script() });
  const element = document.createElement('div');
  document.body.append(element);
  const editor = new Editor({ element, extensions: screenplayEditorExtensions({ context: testContext('de', undefined, 'screenplay-a4'), ydoc: doc }) });
  editors.push(editor);
  await new Promise((resolve) => setTimeout(resolve, 20));
  editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, textStart(editor.state.doc, 0))));
  return editor;
}

const markKeys: [string, PluginKey][] = [
  ['scene numbers', sceneNumbersKey],
  ['dual dialogue', dualDialogueKey],
  ['page view', pageViewKey],
  ['revision stars', revisionStarsKey],
];

const setOf = (value: unknown): DecorationSet => (value as { decorations?: DecorationSet }).decorations ?? (value as DecorationSet);
const described = (decoration: Decoration) => {
  const attrs = (decoration as unknown as { type: { attrs?: Record<string, string> } }).type.attrs;
  return `${decoration.from}-${decoration.to} ${String((decoration.spec as { key?: unknown }).key ?? '')} ${attrs === undefined ? '' : JSON.stringify(attrs)}`;
};

/** Each mark plugin's decorations, beside what a fresh build from the same state makes. */
function marksAndFresh(editor: Editor): { name: string; held: string[]; fresh: string[] }[] {
  const { state } = editor;
  return markKeys.map(([name, key]) => {
    const plugin = state.plugins.find((candidate) => candidate.spec.key === key)!;
    const held = setOf(key.getState(state)).find().map(described);
    const fresh = setOf(plugin.spec.state!.init({}, state)).find().map(described);
    return { name, held, fresh };
  });
}

const cut = (editor: Editor) => (yUndoPluginKey.getState(editor.state)!.undoManager as { stopCapturing(): void }).stopCapturing();
const replaceRain = (editor: Editor) => {
  applySearch(editor.state, editor.view.dispatch, { ...emptySettings, text: 'Regen', replace: 'Schnee', caseSensitive: true }, false);
  replaceAll(editor.state, editor.view.dispatch);
};
const escape = (editor: Editor) => clearSearch(editor.state, editor.view.dispatch);
const undo = (editor: Editor) => {
  cut(editor);
  sharedUndo(editor.state);
};
const redo = (editor: Editor) => sharedRedo(editor.state);
const typeInHeading = (editor: Editor) => {
  let at = 0;
  forEachElement(editor.state.doc, (node, offset) => {
    if (at === 0 && node.attrs.id === 'h3') at = offset + node.nodeSize - 1;
  });
  cut(editor);
  editor.view.dispatch(editor.state.tr.insertText(' X', at));
};

describe('the page marks after undo and redo', () => {
  it.each([
    ['replace all, Escape, undo', [replaceRain, escape, undo], 'Regen am Haus.'],
    ['replace all, undo, redo', [replaceRain, undo, redo], 'Schnee am Haus.'],
    ['replace all twice, two undos', [replaceRain, escape, (editor: Editor) => {
      applySearch(editor.state, editor.view.dispatch, { ...emptySettings, text: 'Haus', replace: 'Hof', caseSensitive: true }, false);
      replaceAll(editor.state, editor.view.dispatch);
    }, escape, undo, undo], 'Regen am Haus.'],
    ['typing in a heading, undo', [typeInHeading, undo], 'INT. HAUS 3 - TAGRegen'],
  ])('equal a fresh build: %s', async (_name, steps, after) => {
    const editor = await sharedEditor();
    for (const step of steps) {
      step(editor);
      for (const { name, held, fresh } of marksAndFresh(editor)) expect(held, name).toEqual(fresh);
    }
    // Every heading shows its number on the page.
    const headings = drawnElements(editor.view.dom, '[data-element="scene_heading"]');
    expect(headings).toHaveLength(8);
    for (const heading of headings) expect(heading.querySelectorAll('.qh-scene-number')).toHaveLength(1);
    expect(editor.state.doc.textContent).toContain(after);
  });
});
