// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, settleUntil, type Rendered } from './testing/render';
import { nextTask } from './nextTask';
import { useAfterFrame } from './useAfterFrame';

let frames: FrameRequestCallback[] = [];
let view: Rendered | null = null;
beforeEach(() => {
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
  vi.stubGlobal('cancelAnimationFrame', () => undefined);
});
afterEach(async () => {
  await view?.unmount();
  view = null;
  vi.unstubAllGlobals();
});

function Shown({ value }: { value: string }) {
  return <p>{useAfterFrame(value, 'none')}</p>;
}

const shown = () => view!.container.textContent;
/** Lets the tasks queued now run (messages, not timers: the wait for a frame has a timer of its own for a hidden page). */
const runTasks = async () => {
  for (let i = 0; i < 3; i += 1) await act(() => nextTask());
};
const drawFrame = async () => {
  const due = frames;
  frames = [];
  await act(async () => due.forEach((callback) => callback(performance.now())));
};

describe('a value whose first change waits for a frame', () => {
  it('keeps the first change until a task after the next frame, and lets later ones pass at once', async () => {
    view = await render(<Shown value="none" />);
    await view.rerender(<Shown value="rows" />);
    await runTasks();
    // No frame drawn yet: the page still shows what it showed.
    expect(shown()).toBe('none');
    await drawFrame();
    await settleUntil(() => shown() === 'rows');
    expect(shown()).toBe('rows');
    await view.rerender(<Shown value="more rows" />);
    expect(shown()).toBe('more rows');
  });

  it('waits again after a change back to the first value', async () => {
    view = await render(<Shown value="rows" />);
    await drawFrame();
    await settleUntil(() => shown() === 'rows');
    await view.rerender(<Shown value="none" />);
    expect(shown()).toBe('none');
    await view.rerender(<Shown value="other rows" />);
    await runTasks();
    expect(shown()).toBe('none');
    await drawFrame();
    await settleUntil(() => shown() === 'other rows');
    expect(shown()).toBe('other rows');
  });
});
