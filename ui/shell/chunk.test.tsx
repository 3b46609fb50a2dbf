// @vitest-environment jsdom
import { act, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { chunk, type Chunk } from './chunk';
import { render, type Rendered } from './testing/render';
import { useChunk } from './useChunk';

type Part = { text: string };

/** An importer whose answers the test settles itself, one per call. */
function scriptedImporter() {
  const calls: { resolve: (part: Part) => void; reject: (failure: Error) => void }[] = [];
  const importer = vi.fn(() => new Promise<Part>((resolve, reject) => calls.push({ resolve, reject })));
  const call = (index: number) => {
    const pending = calls[index];
    if (!pending) throw new Error(`no import number ${index}`);
    return pending;
  };
  return { importer, call };
}

describe('chunk', () => {
  it('imports once for any number of loads, and answers the module without waiting once it is in', async () => {
    const { importer, call } = scriptedImporter();
    const part = chunk(importer);
    expect(part.loaded()).toBeNull();
    expect(importer).not.toHaveBeenCalled();
    const first = part.load();
    const second = part.load();
    expect(importer).toHaveBeenCalledTimes(1);
    call(0).resolve({ text: 'in' });
    expect(await first).toEqual({ text: 'in' });
    expect(await second).toBe(await first);
    expect(part.loaded()).toEqual({ text: 'in' });
    await part.load();
    expect(importer).toHaveBeenCalledTimes(1);
  });

  it('imports again on the load after a failed one', async () => {
    const { importer, call } = scriptedImporter();
    const part = chunk(importer);
    const failed = part.load();
    call(0).reject(new Error('offline'));
    await expect(failed).rejects.toThrow('offline');
    expect(part.loaded()).toBeNull();
    const again = part.load();
    expect(importer).toHaveBeenCalledTimes(2);
    call(1).resolve({ text: 'in' });
    expect(await again).toEqual({ text: 'in' });
  });
});

describe('useChunk', () => {
  let view: Rendered | null = null;
  const log = { error: vi.fn() };

  beforeEach(() => log.error.mockReset());

  afterEach(async () => {
    await view?.unmount();
    view = null;
  });

  const draw = async (element: ReactNode) => {
    if (view === null) view = await render(element);
    else await view.rerender(element);
  };
  const shown = () => view?.container.textContent;

  function Shows({ part, wanted, attempt }: { part: Chunk<Part>; wanted: boolean; attempt: number }) {
    const module = useChunk(part, wanted, attempt, log);
    return <p>{module ? module.text : 'waiting'}</p>;
  }

  const show = (part: Chunk<Part>, wanted: boolean, attempt = 0) => draw(<Shows part={part} wanted={wanted} attempt={attempt} />);

  it('fetches nothing until wanted, then shows the module once it is in', async () => {
    const { importer, call } = scriptedImporter();
    const part = chunk(importer);
    await show(part, false);
    expect(importer).not.toHaveBeenCalled();
    await show(part, true);
    expect(shown()).toBe('waiting');
    await act(async () => call(0).resolve({ text: 'dialog' }));
    expect(shown()).toBe('dialog');
  });

  it('shows a module that is in already at the first render', async () => {
    const part = chunk(async () => ({ text: 'dialog' }));
    await part.load();
    let first: string | null = null;
    function First() {
      const module = useChunk(part, true, 0, log);
      first ??= module ? module.text : 'waiting';
      return null;
    }
    await draw(<First />);
    expect(first).toBe('dialog');
  });

  it('logs a failed fetch and fetches again when the attempt changes', async () => {
    const { importer, call } = scriptedImporter();
    const part = chunk(importer);
    await show(part, true, 1);
    await act(async () => call(0).reject(new Error('offline')));
    expect(log.error).toHaveBeenCalledWith('A part of the interface could not be loaded.', expect.any(Error));
    expect(shown()).toBe('waiting');
    await show(part, true, 1);
    expect(importer).toHaveBeenCalledTimes(1);
    await show(part, true, 2);
    expect(importer).toHaveBeenCalledTimes(2);
    await act(async () => call(1).resolve({ text: 'dialog' }));
    expect(shown()).toBe('dialog');
  });
});
