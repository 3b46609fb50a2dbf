// @vitest-environment jsdom
import { act, useRef } from 'react';
import { afterEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { render, type Rendered } from '../testing/render';
import type { ShortcutEvent } from '../shortcuts/handler';
import { activeUndo } from './activeUndo';
import type { UndoNames, UndoState } from './types';
import { undoKeyAction } from './undoKeys';
import { undoManagerFor } from './undoManager';
import { useUndoKeys } from './useUndoKeys';
import { useUndoState } from './useUndoState';

const tasksOrigin = Symbol('tasks');
const serviceOrigin = Symbol('service');

function taskDoc() {
  const doc = new Y.Doc();
  const tasks = doc.getArray<string>('tasks');
  return { doc, tasks };
}

describe('undoManagerFor with real Yjs', () => {
  it('undoes only the view’s own changes; a change from the service stays', () => {
    const { doc, tasks } = taskDoc();
    const manager = undoManagerFor(doc, tasksOrigin, tasks);
    doc.transact(() => tasks.push(['mine 1']), tasksOrigin);
    doc.transact(() => tasks.push(['from the service']), serviceOrigin);
    doc.transact(() => tasks.push(['mine 2']), tasksOrigin);
    manager.undo();
    expect(tasks.toArray()).toEqual(['mine 1', 'from the service']);
    manager.undo();
    expect(tasks.toArray()).toEqual(['from the service']);
    expect(manager.canUndo()).toBe(false);
    manager.redo();
    expect(tasks.toArray()).toEqual(['mine 1', 'from the service']);
  });

  it('keeps two changes in quick succession as two steps', () => {
    const { doc, tasks } = taskDoc();
    const manager = undoManagerFor(doc, tasksOrigin, tasks);
    doc.transact(() => tasks.push(['a']), tasksOrigin);
    doc.transact(() => tasks.push(['b']), tasksOrigin);
    manager.undo();
    expect(tasks.toArray()).toEqual(['a']);
  });

  it('never undoes an update applied from another peer', () => {
    const { doc, tasks } = taskDoc();
    const peer = new Y.Doc();
    peer.getArray<string>('tasks').push(['remote']);
    const manager = undoManagerFor(doc, tasksOrigin, tasks);
    Y.applyUpdate(doc, Y.encodeStateAsUpdate(peer), serviceOrigin);
    expect(manager.canUndo()).toBe(false);
    expect(tasks.toArray()).toEqual(['remote']);
  });

  it('answers the same manager for the same document and origin, whatever scope is passed later', () => {
    const { doc, tasks } = taskDoc();
    const other = doc.getMap('other');
    const first = undoManagerFor(doc, tasksOrigin, tasks);
    expect(undoManagerFor(doc, tasksOrigin, other)).toBe(first);
    expect(undoManagerFor(doc, serviceOrigin, tasks)).not.toBe(first);
    expect(undoManagerFor(new Y.Doc(), tasksOrigin, tasks)).not.toBe(first);
    // The scope stays the first one: a change to the other type is not a step.
    doc.transact(() => other.set('k', 1), tasksOrigin);
    expect(first.canUndo()).toBe(false);
  });
});

function keyEvent(key: string, init: KeyboardEventInit, target: Element): ShortcutEvent {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  Object.defineProperty(event, 'target', { value: target });
  return event;
}

describe('undoKeyAction', () => {
  function fixture() {
    document.body.innerHTML = `
      <div id="view"><button id="button"></button><input id="text"><input id="check" type="checkbox">
        <textarea id="area"></textarea><div id="editable" contenteditable="true"><span id="inner"></span></div></div>
      <div id="elsewhere"><button id="other"></button></div>`;
    const byId = (id: string) => document.getElementById(id) as Element;
    return { view: byId('view'), byId };
  }

  it.each<[string, string, KeyboardEventInit, string, 'undo' | 'redo' | null]>([
    ['Ctrl+Z on a button in the view undoes', 'z', { ctrlKey: true }, 'button', 'undo'],
    ['Ctrl+Shift+Z redoes', 'Z', { ctrlKey: true, shiftKey: true }, 'button', 'redo'],
    ['Ctrl+Y redoes', 'y', { ctrlKey: true }, 'button', 'redo'],
    ['Ctrl+Z on a checkbox undoes', 'z', { ctrlKey: true }, 'check', 'undo'],
    ['Ctrl+Z in a text field is the field’s', 'z', { ctrlKey: true }, 'text', null],
    ['Ctrl+Z in a text area is the area’s', 'z', { ctrlKey: true }, 'area', null],
    ['Ctrl+Z in editable content is the content’s', 'z', { ctrlKey: true }, 'inner', null],
    ['Ctrl+Z outside the view is not the view’s', 'z', { ctrlKey: true }, 'other', null],
    ['Z alone is no undo', 'z', {}, 'button', null],
  ])('%s', (_name, key, init, target, expected) => {
    const { view, byId } = fixture();
    expect(undoKeyAction(keyEvent(key, init, byId(target)), view, false)).toBe(expected);
  });

  it('acts on the page body only while no dialog is open anywhere', () => {
    const { view } = fixture();
    expect(undoKeyAction(keyEvent('z', { ctrlKey: true }, document.body), view, false)).toBe('undo');
    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'dialog');
    document.body.append(dialog);
    expect(undoKeyAction(keyEvent('z', { ctrlKey: true }, document.body), view, false)).toBeNull();
  });

  it('ignores a press inside a dialog, even inside the view', () => {
    const { view } = fixture();
    const dialog = document.createElement('div');
    dialog.setAttribute('role', 'alertdialog');
    const button = document.createElement('button');
    dialog.append(button);
    view.append(dialog);
    expect(undoKeyAction(keyEvent('z', { ctrlKey: true }, button), view, false)).toBeNull();
  });
});

const names: UndoNames = { group: 'Aufgaben', undo: 'Rückgängig', redo: 'Wiederholen' };

function TasksView({ doc, enabled, onState }: { doc: Y.Doc; enabled: boolean; onState: (s: UndoState) => void }) {
  const container = useRef<HTMLDivElement>(null);
  const state = useUndoState(undoManagerFor(doc, tasksOrigin, doc.getArray('tasks')), enabled);
  useUndoKeys(container, state, names);
  onState(state);
  return (
    <div ref={container}>
      <button id="inside">x</button>
    </div>
  );
}

describe('useUndoState and useUndoKeys in a view', () => {
  let view: Rendered | null = null;
  afterEach(async () => {
    await view?.unmount();
    view = null;
    document.body.innerHTML = '';
  });

  const press = (init: KeyboardEventInit, target: Element) => {
    const event = new KeyboardEvent('keydown', { key: 'z', bubbles: true, cancelable: true, ...init });
    act(() => {
      target.dispatchEvent(event);
    });
    return event;
  };

  it('follows the stacks, undoes by key and publishes itself as the active target', async () => {
    const { doc, tasks } = taskDoc();
    let state: UndoState | null = null;
    view = await render(<TasksView doc={doc} enabled onState={(s) => (state = s)} />);
    expect(state!.canUndo).toBe(false);
    act(() => doc.transact(() => tasks.push(['a']), tasksOrigin));
    expect(state!.canUndo).toBe(true);
    expect(activeUndo()?.names).toEqual(names);
    expect(activeUndo()?.state.canUndo).toBe(true);
    const event = press({ ctrlKey: true }, view.container.querySelector('#inside') as Element);
    expect(event.defaultPrevented).toBe(true);
    expect(tasks.toArray()).toEqual([]);
    expect(state!.canRedo).toBe(true);
    await view.unmount();
    view = null;
    expect(activeUndo()).toBeNull();
  });

  it('disabled: nothing can be undone, yet the press is consumed', async () => {
    const { doc, tasks } = taskDoc();
    let state: UndoState | null = null;
    view = await render(<TasksView doc={doc} enabled={false} onState={(s) => (state = s)} />);
    act(() => doc.transact(() => tasks.push(['a']), tasksOrigin));
    expect([state!.canUndo, state!.canRedo]).toEqual([false, false]);
    const event = press({ ctrlKey: true }, view.container.querySelector('#inside') as Element);
    expect(event.defaultPrevented).toBe(true);
    expect(tasks.toArray()).toEqual(['a']);
  });

  it('a view that unmounts does not clear a target published after it', async () => {
    const first = await render(<TasksView doc={new Y.Doc()} enabled onState={() => undefined} />);
    const secondNames = { group: 'Moodboards', undo: 'Undo', redo: 'Redo' };
    function Second() {
      const ref = useRef<HTMLDivElement>(null);
      const state = useUndoState(null, true);
      useUndoKeys(ref, state, secondNames);
      return <div ref={ref} />;
    }
    view = await render(<Second />);
    await first.unmount();
    expect(activeUndo()?.names).toEqual(secondNames);
  });
});
