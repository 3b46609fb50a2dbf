import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { holdsUnsent } from './unconfirmedChanges';

/** A service copy and a local copy in step, each typed line a text of its own. */
function inStep() {
  const service = new Y.Doc();
  service.getText('t').insert(0, 'Nebel. Wind.');
  const local = new Y.Doc();
  Y.applyUpdate(local, Y.encodeStateAsUpdate(service));
  return { service, local, text: local.getText('t') };
}

describe('holdsUnsent', () => {
  it.each([
    ['nothing done', () => undefined, false],
    ['a word typed', (text: Y.Text) => text.insert(6, ' B1'), true],
    ['a word typed and taken back', (text: Y.Text) => (text.insert(6, ' B1'), text.delete(6, 3)), false],
    ["a word of the service's deleted", (text: Y.Text) => text.delete(0, 6), true],
    ['a typed word formatted', (text: Y.Text) => (text.insert(0, 'X'), text.format(0, 1, { bold: true })), true],
  ] as const)('%s: %s', (_name, change, expected) => {
    const { service, local, text } = inStep();
    change(text);
    expect(holdsUnsent(local, Y.snapshot(service))).toBe(expected);
  });

  it('knows a deletion the service made too', () => {
    const { service, local, text } = inStep();
    text.delete(0, 6);
    const other = new Y.Doc();
    Y.applyUpdate(other, Y.encodeStateAsUpdate(service));
    other.getText('t').delete(0, 7);
    Y.applyUpdate(service, Y.encodeStateAsUpdate(other));
    Y.applyUpdate(local, Y.encodeStateAsUpdate(service));
    expect(holdsUnsent(local, Y.snapshot(service))).toBe(false);
  });

  it('agrees with what the service would show after taking the local state', () => {
    // Inserts and deletes at random, some of them passed to the service on the way: the local copy
    // holds something unsent exactly when taking its state would change the service's text.
    const step = fc.record({ at: fc.nat(40), text: fc.string({ minLength: 0, maxLength: 3 }), remove: fc.nat(4), shared: fc.boolean() });
    fc.assert(
      fc.property(fc.array(step, { maxLength: 25 }), (steps) => {
        const { service, local, text } = inStep();
        for (const { at, text: typed, remove, shared } of steps) {
          const from = Math.min(at, text.length);
          if (typed !== '') text.insert(from, typed);
          else text.delete(from, Math.min(remove, text.length - from));
          if (shared) Y.applyUpdate(service, Y.encodeStateAsUpdate(local, Y.encodeStateVector(service)));
        }
        const merged = new Y.Doc();
        Y.applyUpdate(merged, Y.encodeStateAsUpdate(service));
        Y.applyUpdate(merged, Y.encodeStateAsUpdate(local));
        expect(holdsUnsent(local, Y.snapshot(service))).toBe(merged.getText('t').toString() !== service.getText('t').toString());
      }),
      { seed: 87, numRuns: 300 },
    );
  });
});
