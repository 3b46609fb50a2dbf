// @vitest-environment jsdom
/**
 * Where a typed character's transaction goes in the whole editor on a generated script: each
 * plugin's state, timed per key: thirty keys at the end of a dialogue, then at the next one.
 * BENCH_PAGES sets the length (150). Figures only.
 * Run with `npx vitest bench --run editor/typingState.bench.ts`.
 */
import { setFlagsFromString } from 'node:v8';
// BENCH_NO_OPT keeps V8 to its interpreter and baseline compiler, nearer to the web view's engine
// without its optimizing tiers; set before the editor's code is compiled.
if (process.env.BENCH_NO_OPT !== undefined) setFlagsFromString('--no-opt --no-maglev');
import { Editor } from '@tiptap/core';
import { TextSelection } from '@tiptap/pm/state';
import { writeFileSync } from 'node:fs';
import { Session } from 'node:inspector/promises';
import { bench, describe } from 'vitest';
import * as Y from 'yjs';
import { generateScript } from '../screenplay/testing/generatedScript';
import { screenplayEditorExtensions } from './assembly';
import { renderWindowKey, windowAround } from './pageView/renderWindow';
import { seedScreenplayDoc } from './sharedDoc';
import { testContext } from './testing/harness';
import { elementCount, elementIndexAt, forEachElement } from './schema/elements';

// The render window needs these of the browser; jsdom has neither.
(globalThis as { CSS?: unknown }).CSS = { supports: () => true };
(globalThis as { ResizeObserver?: unknown }).ResizeObserver ??= class {
  observe() {}
  disconnect() {}
};
Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();
const pages = Number(process.env.BENCH_PAGES ?? 150);
const content = generateScript(pages);
const ydoc = new Y.Doc();
seedScreenplayDoc(ydoc, content);
const element = document.createElement('div');
document.body.append(element);
const editor = new Editor({ element, extensions: screenplayEditorExtensions({ context: testContext('en'), ydoc }) });
await new Promise((resolve) => setTimeout(resolve, 50));
let target = 0;
forEachElement(editor.state.doc, (node, offset, i) => {
  if (target === 0 && i > elementCount(editor.state.doc) / 2 && node.type.name === 'dialogue') target = offset + node.nodeSize - 1;
});
editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(editor.state.doc, target)));
// jsdom lays nothing out, so the window would take the whole script for seen: lay it around the caret, as a page shows it.
const head = elementIndexAt(editor.state.doc, target);
editor.view.dispatch(editor.state.tr.setMeta(renderWindowKey, { range: windowAround(editor.state.doc, head - 20, head + 20) }));
const fields: Record<string, number> = {};
for (const field of (editor.state as unknown as { config: { fields: { name: string; apply: (...args: unknown[]) => unknown }[] } }).config.fields) {
  const own = field.apply;
  field.apply = (...args: unknown[]) => {
    const start = performance.now();
    try {
      return own(...args);
    } finally {
      fields[field.name] = (fields[field.name] ?? 0) + performance.now() - start;
    }
  };
}
const text = 'she keeps walking through the rain until the lights of the station appear ';
let typed = 0;
// Thirty keys at the end of a dialogue, then on at the end of the next one, as a writer goes on.
const nextDialogue = () => {
  const { doc, selection } = editor.state;
  let found: number | null = null;
  forEachElement(doc, (node, offset) => {
    if (found === null && offset > selection.head && node.type.name === 'dialogue') found = offset + node.nodeSize - 1;
  });
  if (found !== null) editor.view.dispatch(editor.state.tr.setSelection(TextSelection.create(doc, found)));
};
const type = () => {
  if (typed > 0 && typed % 30 === 0) nextDialogue();
  editor.view.dispatch(editor.state.tr.insertText(text[typed % text.length]!));
  typed += 1;
};

// BENCH_PROFILE names a file for a CPU profile of 300 keys typed before the samples.
const profiled = process.env.BENCH_PROFILE;
if (profiled !== undefined) {
  const session = new Session();
  session.connect();
  await session.post('Profiler.enable');
  await session.post('Profiler.start');
  for (let i = 0; i < 300; i += 1) type();
  writeFileSync(profiled, JSON.stringify((await session.post('Profiler.stop')).profile));
  session.disconnect();
}

describe(`a typed character into ${elementCount(editor.state.doc)} elements (${pages} pages)`, () => {
  bench('the whole transaction and view update', type, {
    time: 4000,
    teardown() {
      const top = Object.entries(fields).sort((a, b) => b[1] - a[1]).slice(0, 12);
      console.log(`per key over ${typed} keys: ${top.map(([name, ms]) => `${name} ${(ms / typed).toFixed(3)}`).join(', ')}`);
    },
  });
});
