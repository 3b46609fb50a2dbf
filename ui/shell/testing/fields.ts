/** Typing into text fields in jsdom, the way React sees it: the native value, then an input event. */
import { act } from 'react';

export async function typeText(field: HTMLTextAreaElement | HTMLInputElement, text: string): Promise<void> {
  const prototype = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  const setter = Object.getOwnPropertyDescriptor(prototype, 'value')!.set!;
  // Asynchronous, so that what focusing or typing starts (a member list, say) settles inside it.
  await act(async () => {
    field.focus();
    setter.call(field, text);
    field.setSelectionRange(text.length, text.length);
    field.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

/** Sends a key press; answers whether a handler prevented its default action. */
export async function pressKey(field: HTMLElement, key: string, init: KeyboardEventInit = {}): Promise<boolean> {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  await act(async () => {
    field.dispatchEvent(event);
  });
  return event.defaultPrevented;
}
