// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as Y from 'yjs';
import { yDocState } from './documentRegistry';
import { MemoryYStorage } from './memoryYStorage';
import { render, renderWithStorage } from '../app/testSupport';
import { projectDocName, useDocSelector, useProjectDoc, withProjectDoc, type Observe } from './projectDoc';

const selectText = (doc: Y.Doc) => doc.getText('t').toString();
const unobserved = vi.fn();
const observeText: Observe = (doc, onChange) => {
  const text = doc.getText('t');
  text.observe(onChange);
  return () => {
    unobserved();
    text.unobserve(onChange);
  };
};

function Probe({ projectId }: { projectId: string | null }) {
  const { data, doc, error } = useProjectDoc(projectId, selectText, observeText);
  return <output data-doc={doc ? 'open' : 'none'} data-error={error ?? ''}>{data ?? '–'}</output>;
}

const mountProbe = (storage: MemoryYStorage, projectId: string | null) => renderWithStorage(storage, <Probe projectId={projectId} />);

const shown = (container: HTMLElement) => {
  const output = container.querySelector('output')!;
  return { text: output.textContent, doc: output.dataset.doc, error: output.dataset.error };
};
const isOpen = (storage: MemoryYStorage, projectId: string) => yDocState(storage, projectId, projectDocName).doc !== null;

beforeEach(() => {
  vi.useFakeTimers();
  unobserved.mockReset();
});
afterEach(async () => {
  await vi.runAllTimersAsync();
  vi.useRealTimers();
});

describe('useProjectDoc', () => {
  it('shows the stored document, follows its changes, and keeps it open only while mounted', async () => {
    const storage = new MemoryYStorage();
    const seed = new Y.Doc();
    seed.getText('t').insert(0, 'Akt 1');
    storage.stored('p1', projectDocName).state = Y.encodeStateAsUpdate(seed);
    const view = await mountProbe(storage, 'p1');
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(shown(view.container)).toEqual({ text: 'Akt 1', doc: 'open', error: '' });

    await act(() => withProjectDoc(storage, 'p1', (doc) => doc.getText('t').insert(5, ', Szene 2')));
    expect(shown(view.container).text).toBe('Akt 1, Szene 2');
    // Retained well past the close delay while subscribed.
    await act(() => vi.advanceTimersByTimeAsync(10000));
    expect(isOpen(storage, 'p1')).toBe(true);

    await view.unmount();
    expect(unobserved).toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(2999);
    expect(isOpen(storage, 'p1')).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(isOpen(storage, 'p1')).toBe(false);
  });

  it('without a project answers nothing and opens nothing', async () => {
    const storage = new MemoryYStorage();
    const view = await mountProbe(storage, null);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(shown(view.container)).toEqual({ text: '–', doc: 'none', error: '' });
    expect(storage.calls).toEqual([]);
    await view.unmount();
  });

  it('shows a failed open as no document with the error text', async () => {
    const storage = new MemoryYStorage();
    storage.failNext('load', 'invalid_project_file');
    const view = await mountProbe(storage, 'p1');
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(shown(view.container)).toEqual({ text: '–', doc: 'none', error: 'load refused' });
    await view.unmount();
  });
});

describe('useDocSelector', () => {
  it('resubscribes when it gets a new observe function', async () => {
    const doc = new Y.Doc();
    const subscriptions: string[] = [];
    const observeAs =
      (name: string): Observe =>
      (observed, onChange) => {
        subscriptions.push(`+${name}`);
        observed.getText('t').observe(onChange);
        return () => {
          subscriptions.push(`-${name}`);
          observed.getText('t').unobserve(onChange);
        };
      };
    function Selector({ observe }: { observe: Observe }) {
      return <output>{useDocSelector(doc, selectText, observe)}</output>;
    }
    const first = observeAs('a');
    const view = await render(<Selector observe={first} />);
    await view.rerender(<Selector observe={first} />);
    await view.rerender(<Selector observe={observeAs('b')} />);
    expect(subscriptions).toEqual(['+a', '-a', '+b']);
    act(() => doc.getText('t').insert(0, 'neu'));
    expect(view.container.textContent).toBe('neu');
    await view.unmount();
    expect(subscriptions).toEqual(['+a', '-a', '+b', '-b']);
  });
});
