// @vitest-environment jsdom
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, type Rendered } from '../app/testSupport';
import { tooltipCloseDelayMs, tooltipOpenDelayMs } from '../shell/controls/Tooltip';
import { PlainButton, PlainIconButton } from './plainButtons';

let view: Rendered | null = null;
beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(async () => {
  await view?.unmount();
  view = null;
  vi.useRealTimers();
});

const Pointer = (globalThis.PointerEvent ?? MouseEvent) as typeof PointerEvent;
const pointer = (target: Element, type: string, pointerType = 'mouse') => act(() => void target.dispatchEvent(new Pointer(type, { bubbles: true, pointerType })));
const elapse = (ms: number) => act(() => void vi.advanceTimersByTime(ms));
const tooltip = () => document.querySelector('[role="tooltip"]');

async function showIcon(isDisabled = false) {
  const onPress = vi.fn();
  view = await render(<PlainIconButton icon={<svg aria-hidden="true" />} label="Staffel 1 umbenennen" isDisabled={isDisabled} onPress={onPress} />);
  return { button: view.container.querySelector('button')!, onPress };
}

describe('the plain text button', () => {
  it('is named by its label, presses on click and not while disabled', async () => {
    const onPress = vi.fn();
    const shown = (isDisabled: boolean) => (
      <PlainButton label="Neue Folge in Staffel 1" isDisabled={isDisabled} onPress={onPress}>
        Folge
      </PlainButton>
    );
    view = await render(shown(false));
    const button = view.container.querySelector('button')!;
    expect([button.type, button.getAttribute('aria-label'), button.textContent]).toEqual(['button', 'Neue Folge in Staffel 1', 'Folge']);
    await act(() => button.click());
    expect(onPress).toHaveBeenCalledTimes(1);
    await view.rerender(shown(true));
    await act(() => button.click());
    expect([button.disabled, onPress.mock.calls.length]).toEqual([true, 1]);
  });
});

describe('the plain icon button', () => {
  it('is named by its label and presses on click', async () => {
    const { button, onPress } = await showIcon();
    expect(button.getAttribute('aria-label')).toBe('Staffel 1 umbenennen');
    await act(() => button.click());
    expect(onPress).toHaveBeenCalledTimes(1);
  });

  it('makes its tooltip only after the hover delay, describes itself by it, and closes it after leaving', async () => {
    const { button } = await showIcon();
    expect(tooltip()).toBeNull();
    await pointer(button, 'pointerover');
    await elapse(tooltipOpenDelayMs - 1);
    expect(tooltip()).toBeNull();
    await elapse(1);
    expect(tooltip()?.textContent).toBe('Staffel 1 umbenennen');
    const described = button.getAttribute('aria-describedby');
    expect(described !== null && tooltip()!.contains(document.getElementById(described))).toBe(true);
    await pointer(button, 'pointerout');
    await elapse(tooltipCloseDelayMs - 1);
    expect(tooltip()).not.toBeNull();
    await elapse(1);
    expect([tooltip(), button.getAttribute('aria-describedby')]).toEqual([null, null]);
  });

  it('leaving before the delay shows nothing; a touch shows nothing', async () => {
    const { button } = await showIcon();
    await pointer(button, 'pointerover');
    await elapse(tooltipOpenDelayMs / 2);
    await pointer(button, 'pointerout');
    await elapse(tooltipOpenDelayMs * 2);
    expect(tooltip()).toBeNull();
    await pointer(button, 'pointerover', 'touch');
    await elapse(tooltipOpenDelayMs * 2);
    expect(tooltip()).toBeNull();
  });

  it.each([
    ['a press', (button: HTMLButtonElement) => pointer(button, 'pointerdown')],
    ['Escape', (button: HTMLButtonElement) => act(() => void button.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })))],
    ['the click', (button: HTMLButtonElement) => act(() => button.click())],
  ])('closes its open tooltip on %s', async (_, close) => {
    const { button } = await showIcon();
    await pointer(button, 'pointerover');
    await elapse(tooltipOpenDelayMs);
    expect(tooltip()).not.toBeNull();
    await close(button);
    expect(tooltip()).toBeNull();
  });

  // jsdom knows no focus modality: the button is told whether its focus shows (keyboard) or not (pointer).
  it.each([
    [true, 'Staffel 1 umbenennen'],
    [false, undefined],
  ])('on focus that shows as such (%s) opens at once, and closes on blur', async (visible, shown) => {
    const { button } = await showIcon();
    const matches = button.matches.bind(button);
    vi.spyOn(button, 'matches').mockImplementation((selector) => (selector === ':focus-visible' ? visible : matches(selector)));
    await act(() => button.focus());
    expect(tooltip()?.textContent).toBe(shown);
    await act(() => button.blur());
    expect(tooltip()).toBeNull();
  });

  it('shows no tooltip while disabled', async () => {
    const { button, onPress } = await showIcon(true);
    await pointer(button, 'pointerover');
    await elapse(tooltipOpenDelayMs * 2);
    await act(() => button.focus());
    await act(() => button.click());
    expect([tooltip(), onPress.mock.calls.length]).toEqual([null, 0]);
  });
});
