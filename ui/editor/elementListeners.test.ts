// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { keepListenersOf } from './elementListeners';

describe('the listeners of the editor’s element', () => {
  it('takes off every listener added after it is kept, however it was added, and only those', () => {
    const element = document.createElement('div');
    const before = vi.fn();
    element.addEventListener('input', before);
    const release = keepListenersOf(element);
    const heard = { plain: vi.fn(), captured: vi.fn(), options: vi.fn(), object: vi.fn() };
    element.addEventListener('input', heard.plain);
    element.addEventListener('input', heard.captured, true);
    element.addEventListener('keydown', heard.options, { capture: true, passive: true });
    element.addEventListener('input', { handleEvent: heard.object });
    const fire = () => {
      element.dispatchEvent(new Event('input'));
      element.dispatchEvent(new Event('keydown'));
    };
    fire();
    expect(Object.values(heard).map((listener) => listener.mock.calls.length)).toEqual([1, 1, 1, 1]);
    release();
    fire();
    expect(Object.values(heard).map((listener) => listener.mock.calls.length)).toEqual([1, 1, 1, 1]);
    expect(before).toHaveBeenCalledTimes(2);
    // The element's own method again: what is added later is left alone.
    expect(Object.prototype.hasOwnProperty.call(element, 'addEventListener')).toBe(false);
  });
});
