// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { dispatchShortcut, type RegisteredCommand, type ShortcutEvent } from './handler';

type Context = { session: boolean; focusMode: boolean; ran: string[] };

const commands: RegisteredCommand<Context>[] = [
  { id: 'app.save', run: (c) => c.ran.push('save') },
  { id: 'app.toggleFocusMode', enabled: (c) => c.session, run: (c) => c.ran.push('focus') },
  { id: 'app.exitFocusMode', enabled: (c) => c.focusMode, run: (c) => c.ran.push('exitFocus') },
  { id: 'app.zoomIn', enabled: (c) => c.session, run: (c) => c.ran.push('zoomIn') },
  { id: 'app.commandPalette', run: (c) => c.ran.push('palette') },
];

function keyEvent(key: string, init: KeyboardEventInit, target: Element = document.body): ShortcutEvent {
  const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...init });
  Object.defineProperty(event, 'target', { value: target });
  return event;
}

function dialogButton(role: string): Element {
  const dialog = document.createElement('div');
  dialog.setAttribute('role', role);
  const button = document.createElement('button');
  dialog.append(button);
  document.body.append(dialog);
  return button;
}

const context = (over: Partial<Context> = {}): Context => ({ session: true, focusMode: false, ran: [], ...over });

describe('dispatchShortcut', () => {
  it.each<[string, string, KeyboardEventInit, Partial<Context>, () => Element, string[], boolean]>([
    ['Ctrl+S saves', 's', { ctrlKey: true }, {}, () => document.body, ['save'], true],
    ['Ctrl+S inside a dialog still saves', 's', { ctrlKey: true }, {}, () => dialogButton('dialog'), ['save'], true],
    ['Ctrl+K inside a dialog does nothing', 'k', { ctrlKey: true }, {}, () => dialogButton('dialog'), [], false],
    ['Ctrl+K inside an alert dialog does nothing', 'k', { ctrlKey: true }, {}, () => dialogButton('alertdialog'), [], false],
    ['Ctrl+K opens the palette', 'k', { ctrlKey: true }, {}, () => document.body, ['palette'], true],
    ['Escape outside focus mode is left alone', 'Escape', {}, {}, () => document.body, [], false],
    ['Escape in focus mode leaves it', 'Escape', {}, { focusMode: true }, () => document.body, ['exitFocus'], true],
    ['Ctrl+Shift+F without a session is left alone', 'F', { ctrlKey: true, shiftKey: true }, { session: false }, () => document.body, [], false],
    ['Ctrl+Shift++ zooms in', '+', { ctrlKey: true, shiftKey: true }, {}, () => document.body, ['zoomIn'], true],
    ['an unbound key is left alone', 'q', { ctrlKey: true }, {}, () => document.body, [], false],
  ])('%s', (_name, key, init, over, target, ran, consumed) => {
    const c = context(over);
    const event = keyEvent(key, init, target());
    dispatchShortcut(event, commands, c, false);
    expect(c.ran).toEqual(ran);
    expect(event.defaultPrevented).toBe(consumed);
  });

  it('ignores a press another handler consumed and one during a composition', () => {
    const c = context();
    const consumed = keyEvent('s', { ctrlKey: true });
    consumed.preventDefault();
    dispatchShortcut(consumed, commands, c, false);
    dispatchShortcut(keyEvent('s', { ctrlKey: true, isComposing: true }), commands, c, false);
    dispatchShortcut(keyEvent('s', { ctrlKey: true, keyCode: 229 }), commands, c, false);
    expect(c.ran).toEqual([]);
  });

  it('asks the next command with a matching binding when the first is disabled', () => {
    const c = context();
    const both: RegisteredCommand<Context>[] = [
      { id: 'app.exitFocusMode', enabled: () => false, run: (x) => x.ran.push('first') },
      { id: 'app.exitFocusMode', run: (x) => x.ran.push('second') },
    ];
    expect(dispatchShortcut(keyEvent('Escape', {}), both, c, false)).toBe('app.exitFocusMode');
    expect(c.ran).toEqual(['second']);
  });
});
