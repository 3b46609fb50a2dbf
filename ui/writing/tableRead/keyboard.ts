/** Space and Enter pass the user's turn on, unless the key press belongs to something interactive. */

const interactiveRoles = ['button', 'menuitem', 'option', 'checkbox', 'radio', 'switch', 'tab', 'slider', 'spinbutton', 'combobox', 'listbox', 'menu', 'grid', 'tree', 'dialog', 'alertdialog'];
const interactive = [
  'input',
  'textarea',
  'select',
  'button',
  'a[href]',
  '[contenteditable]:not([contenteditable="false"])',
  ...interactiveRoles.map((role) => `[role="${role}"]`),
].join(', ');

export type TurnKeyEvent = Pick<KeyboardEvent, 'key' | 'altKey' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'repeat' | 'isComposing' | 'defaultPrevented' | 'target'>;
export type TurnKeyState = { mine: boolean; sent: boolean; reading: { paused: boolean } | null };

/** Whether a key press passes the turn on (the caller then prevents its default action). */
export function takesTurnKey(event: TurnKeyEvent, state: TurnKeyState): boolean {
  if (!state.mine || state.sent || state.reading === null || state.reading.paused) return false;
  if (event.key !== ' ' && event.key !== 'Enter') return false;
  if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey || event.repeat || event.isComposing || event.defaultPrevented) return false;
  const target = event.target;
  if (typeof Element !== 'undefined' && target instanceof Element && target.closest(interactive) !== null) return false;
  return true;
}
