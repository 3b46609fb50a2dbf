import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { scanUpdate } from './updateScan';

/** What Yjs reads of an update: its state vector, each client's last struct end beyond skips, its deletions. */
function yjsReading(update: Uint8Array) {
  const decoded = Y.decodeUpdate(update);
  const ends = new Map<number, number>();
  for (const struct of decoded.structs) {
    if (struct.constructor.name === 'Skip') continue;
    ends.set(struct.id.client, Math.max(ends.get(struct.id.client) ?? 0, struct.id.clock + struct.length));
  }
  return { vector: Y.decodeStateVector(Y.encodeStateVectorFromUpdate(update)), ends, ds: decoded.ds };
}

const sorted = (map: Map<number, number>) => [...map].sort((a, b) => a[0] - b[0]);

// Text that reaches every UTF-8 length: ASCII, umlauts, other scripts, emoji (surrogate pairs).
const text = fc.array(fc.constantFrom('a', 'Z', ' ', 'ä', 'ß', '—', '„', '漢', '😀', '👩‍👩‍👧', '\u{10ffff}', '\n'), { minLength: 1, maxLength: 6 }).map((parts) => parts.join(''));
const anyValue = fc.letrec((tie) => ({
  value: fc.oneof(
    { depthSize: 'small' },
    fc.constant(null),
    fc.constant(undefined),
    fc.boolean(),
    fc.integer(),
    fc.double({ noNaN: true }),
    fc.float({ noNaN: true }),
    fc.bigInt({ min: -(2n ** 63n), max: 2n ** 63n - 1n }),
    text,
    fc.uint8Array({ maxLength: 5 }),
    fc.array(tie('value'), { maxLength: 3 }),
    fc.dictionary(text, tie('value'), { maxKeys: 3, noNullPrototype: true }),
  ),
})).value;

type Edit =
  | { kind: 'text'; at: number; value: string; bold: boolean }
  | { kind: 'cut'; at: number; length: number }
  | { kind: 'element'; name: string; attribute: string }
  | { kind: 'map'; key: string; value: unknown }
  | { kind: 'array'; values: unknown[] }
  | { kind: 'embed' }
  | { kind: 'drop'; key: string };

const edit: fc.Arbitrary<Edit> = fc.oneof(
  fc.record({ kind: fc.constant('text' as const), at: fc.nat(40), value: text, bold: fc.boolean() }),
  fc.record({ kind: fc.constant('cut' as const), at: fc.nat(40), length: fc.integer({ min: 1, max: 8 }) }),
  fc.record({ kind: fc.constant('element' as const), name: fc.constantFrom('action', 'dialogue', 'scene_heading'), attribute: text }),
  fc.record({ kind: fc.constant('map' as const), key: fc.constantFrom('a', 'b', 'c'), value: anyValue }),
  fc.record({ kind: fc.constant('array' as const), values: fc.array(anyValue, { minLength: 1, maxLength: 3 }) }),
  fc.record({ kind: fc.constant('embed' as const) }),
  fc.record({ kind: fc.constant('drop' as const), key: fc.constantFrom('a', 'b', 'c') }),
);

function apply(doc: Y.Doc, one: Edit): void {
  const textType = doc.getText('t');
  switch (one.kind) {
    case 'text':
      textType.insert(Math.min(one.at, textType.length), one.value, one.bold ? { bold: true } : undefined);
      return;
    case 'cut': {
      const at = Math.min(one.at, textType.length);
      textType.delete(at, Math.min(one.length, textType.length - at));
      return;
    }
    case 'element': {
      const element = new Y.XmlElement(one.name);
      element.setAttribute('id', one.attribute);
      element.insert(0, [new Y.XmlText(one.attribute)]);
      doc.getXmlFragment('prosemirror').insert(0, [element]);
      return;
    }
    case 'map':
      doc.getMap('m').set(one.key, one.value);
      return;
    case 'array':
      // Plain values and bytes each as a value of their own (an array takes no bare big integer nor undefined).
      doc.getArray('l').insert(0, one.values.map((value) => (typeof value === 'bigint' || value === undefined ? { value } : value)));
      return;
    case 'embed':
      textType.insertEmbed(textType.length, { image: 'x' });
      return;
    case 'drop':
      doc.getMap('m').delete(one.key);
  }
}

describe('scanUpdate', () => {
  it('reads what Yjs reads of whole, partial and merged updates of several writers', () => {
    fc.assert(
      fc.property(fc.array(fc.tuple(fc.nat(2), fc.array(edit, { minLength: 1, maxLength: 4 })), { minLength: 1, maxLength: 6 }), fc.boolean(), (rounds, gc) => {
        const docs = [0, 1, 2].map((client) => {
          const doc = new Y.Doc({ gc });
          doc.clientID = 10 + client * 1000;
          return doc;
        });
        const updates: Uint8Array[] = [];
        for (const [writer, edits] of rounds) {
          const doc = docs[writer]!;
          const before = Y.encodeStateVector(doc);
          for (const one of edits) doc.transact(() => apply(doc, one));
          const update = Y.encodeStateAsUpdate(doc, before);
          updates.push(update);
          for (const other of docs) if (other !== doc) Y.applyUpdate(other, update);
        }
        // Whole states, each round's own update (starting past clock 0), and merges of some of them (with gaps: skips).
        const cases = [...docs.map((doc) => Y.encodeStateAsUpdate(doc)), ...updates, Y.mergeUpdates(updates.filter((_, at) => at % 2 === 0))];
        if (updates.length > 1) cases.push(Y.mergeUpdates(updates.slice(1)));
        for (const update of cases) {
          const scan = scanUpdate(update);
          const expected = yjsReading(update);
          expect(sorted(scan.vector)).toEqual(sorted(expected.vector));
          expect(sorted(scan.ends)).toEqual(sorted(expected.ends));
          const deletions = Y.decodeUpdate(scan.deletions);
          expect(deletions.structs).toEqual([]);
          expect(deletions.ds.clients).toEqual(expected.ds.clients);
          expect(scan.deletes).toBe(expected.ds.clients.size > 0);
        }
      }),
      { seed: 90_112, numRuns: 150 },
    );
  });

  it.each([
    ['cut short', (update: Uint8Array) => update.subarray(0, update.length - 5)],
    // The first string's bytes: "Nebel" with a byte that starts no UTF-8 sequence in place of "e".
    ['a string that is not UTF-8', (update: Uint8Array) => update.map((byte, at) => (at === update.indexOf(0x65) ? 0xff : byte))],
    // A lone surrogate's bytes, which the decoder would replace.
    ['a string with an encoded surrogate', (update: Uint8Array) => {
      const at = update.indexOf(0x65);
      const damaged = new Uint8Array([...update.subarray(0, at), 0xed, 0xa0, 0x80, ...update.subarray(at + 3)]);
      return damaged;
    }],
  ])('refuses an update %s instead of misreading it', (_, damage) => {
    const doc = new Y.Doc();
    doc.clientID = 1;
    doc.getText('t').insert(0, 'Nebel über dem Deck');
    expect(() => scanUpdate(damage(Y.encodeStateAsUpdate(doc)))).toThrow();
  });
});
