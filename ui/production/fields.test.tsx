// @vitest-environment jsdom
import { act, useEffect, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, type Rendered } from '../app/testSupport';
import { draftWriteDelay, FollowingText, useDraftText } from './fields';
import { TextField } from './TextField';

let view: Rendered | null = null;
beforeEach(() => vi.useFakeTimers());
afterEach(async () => {
  await view?.unmount();
  view = null;
  vi.useRealTimers();
});

const writes: string[] = [];
const counts = { renders: 0 };
const control = { setShow: (_show: boolean): void => undefined };
/** A list whose every item redraws when the stored text changes, as the shot list does. */
function Stored({ show }: { show: boolean }) {
  const [stored, store] = useState('Hafen');
  useEffect(() => {
    counts.renders += 1;
  });
  return show ? <Draft stored={stored} write={(text) => (writes.push(text), store(text))} /> : <p>{stored}</p>;
}
function Draft({ stored, write }: { stored: string; write: (text: string) => void }) {
  return <textarea aria-label="Beschreibung" {...useDraftText(stored, write)} />;
}

const field = () => document.querySelector<HTMLInputElement | HTMLTextAreaElement>('textarea, input')!;
const type = async (text: string) => {
  for (const letter of text)
    await act(async () => {
      const element = field();
      const setter = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(element), 'value')!.set!;
      setter.call(element, element.value + letter);
      element.dispatchEvent(new Event('input', { bubbles: true }));
      vi.advanceTimersByTime(50);
    });
};

describe('text fields that keep every key', () => {
  it('shows each key at once, writes a few at a time while typing goes on, and the rest when the field goes away focused', async () => {
    writes.length = 0;
    function Host() {
      const [show, set] = useState(true);
      useEffect(() => {
        control.setShow = set;
      }, [set]);
      return <Stored show={show} />;
    }
    view = await render(<Host />);
    await act(async () => field().focus());
    counts.renders = 0;
    // 20 keys a second for 2 s: the field has every key, the store far fewer writes than keys.
    await type(' im Regen, sie dreht sich nicht mehr um.');
    expect(field().value).toBe('Hafen im Regen, sie dreht sich nicht mehr um.');
    expect(writes.length).toBeGreaterThan(0);
    expect(writes.length).toBeLessThanOrEqual(Math.ceil((40 * 50) / draftWriteDelay));
    expect(counts.renders).toBe(writes.length);
    // The view left with keys unwritten and the field still focused: nothing is lost.
    await act(async () => control.setShow(false));
    expect(writes.at(-1)).toBe('Hafen im Regen, sie dreht sich nicht mehr um.');
    expect(document.querySelector('p')!.textContent).toBe('Hafen im Regen, sie dreht sich nicht mehr um.');
  });

  it('writes on leaving and follows the stored text when not focused', async () => {
    writes.length = 0;
    view = await render(<Stored show />);
    await act(async () => field().focus());
    await type('!');
    await act(async () => field().blur());
    expect(writes).toEqual(['Hafen!']);
    expect(field().value).toBe('Hafen!');
    await act(async () => vi.advanceTimersByTime(draftWriteDelay * 2));
    expect(writes).toEqual(['Hafen!']);
  });

  it.each([
    ['FollowingText', (commit: (text: string) => void) => <FollowingText label="Name" value="Anna" onCommit={commit} />],
    ['TextField', (commit: (text: string) => void) => <TextField label="Zeit" stored="7:00" readOnly={false} commit={commit} />],
  ])('%s commits what was typed when it goes away focused', async (_name, make) => {
    const commits: string[] = [];
    function Host() {
      const [show, set] = useState(true);
      useEffect(() => {
        control.setShow = set;
      }, [set]);
      return show ? make((text) => commits.push(text)) : null;
    }
    view = await render(<Host />);
    const before = field().value;
    await act(async () => field().focus());
    await type('9');
    await act(async () => control.setShow(false));
    expect(commits).toEqual([`${before}9`]);
  });
});
