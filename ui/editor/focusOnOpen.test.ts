// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { focusOnOpen, mayTakeFocus } from './focusOnOpen';
import { lines, testEditor } from './testing/harness';

function page() {
  document.body.innerHTML = `
    <main>
      <button id="crumb">Projekt</button>
      <input id="search" />
      <div id="notes" contenteditable="true"></div>
      <div id="editor"><p id="inside" tabindex="-1">x</p></div>
    </main>
    <div role="dialog"><button id="confirm">OK</button></div>`;
  return document.getElementById('editor')!;
}

describe('focus when a script opens', () => {
  it('is taken from the page, a button or the editor, never from a dialog or a field', () => {
    const editorDom = page();
    const detached = document.createElement('button');
    const cases: [string, Element | null, boolean][] = [
      ['nothing focused', null, true],
      ['the page body', document.body, true],
      ['an element that is gone', detached, true],
      ['a button of the frame', document.getElementById('crumb'), true],
      ['the editor itself', document.getElementById('inside'), true],
      ['a search field', document.getElementById('search'), false],
      ['editable text elsewhere', document.getElementById('notes'), false],
      ['a dialog', document.getElementById('confirm'), false],
    ];
    for (const [name, active, expected] of cases) expect([name, mayTakeFocus(active, editorDom)]).toEqual([name, expected]);
  });

  it('puts the caret at the start of the first element and focuses the editor', () => {
    document.body.innerHTML = '';
    const editor = testEditor([
      ['scene_heading', 'INT. FLAT - NIGHT'],
      ['action', 'Rain|.'],
    ]);
    document.body.append(editor.view.dom);
    expect(focusOnOpen(editor)).toBe(true);
    expect(lines(editor)).toEqual([
      ['scene_heading', '|INT. FLAT - NIGHT'],
      ['action', 'Rain.'],
    ]);
    expect(editor.view.dom.contains(document.activeElement)).toBe(true);
  });

  it('leaves a caret the writer put into the editor before it', () => {
    document.body.innerHTML = '';
    const editor = testEditor([
      ['scene_heading', 'INT. FLAT - NIGHT'],
      ['action', 'Rain|.'],
    ]);
    document.body.append(editor.view.dom);
    editor.view.focus();
    expect(focusOnOpen(editor)).toBe(true);
    expect(lines(editor)).toEqual([
      ['scene_heading', 'INT. FLAT - NIGHT'],
      ['action', 'Rain|.'],
    ]);
  });
});
