import fc from 'fast-check';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { applyAll, applyHunks, parsePatch, patchTarget } from './apply.mjs';

/** A fragment of lines, each an element holding one text, as a peer wrote it; the writer's undo over it, its steps ended by hand. */
function lines(texts: readonly string[], writerFirst = false): { doc: Y.Doc; fragment: Y.XmlFragment; undo: Y.UndoManager } {
  // Fixed client ids: the order of two clients' items decides where concurrent ones go.
  const seed = new Y.Doc();
  seed.clientID = writerFirst ? 20 : 10;
  seed.getXmlFragment('f').insert(
    0,
    texts.map((text) => {
      const element = new Y.XmlElement('line');
      element.insert(0, [new Y.XmlText(text)]);
      return element;
    }),
  );
  const doc = new Y.Doc();
  doc.clientID = writerFirst ? 10 : 20;
  Y.applyUpdate(doc, Y.encodeStateAsUpdate(seed));
  const fragment = doc.getXmlFragment('f');
  return { doc, fragment, undo: new Y.UndoManager(fragment, { captureTimeout: 60_000 }) };
}

const textOf = (fragment: Y.XmlFragment, index: number) => (fragment.get(index) as Y.XmlElement).get(0) as Y.XmlText;
const texts = (fragment: Y.XmlFragment) => fragment.toArray().map((element) => ((element as Y.XmlElement).get(0) as Y.XmlText).toString());

describe("the undo manager's restored copies", () => {
  it('undoing a typing whose characters an undo brought back into a restored line takes only those characters', () => {
    const { fragment, undo } = lines(['INT. ROOM']);
    textOf(fragment, 0).insert(0, 'T7');
    undo.stopCapturing();
    // The typing and the line's first letter typed over.
    textOf(fragment, 0).delete(0, 3);
    textOf(fragment, 0).insert(0, 'S');
    undo.stopCapturing();
    fragment.delete(0, 1);
    undo.stopCapturing();

    undo.undo();
    expect(texts(fragment)).toEqual(['SNT. ROOM']);
    undo.undo();
    expect(texts(fragment)).toEqual(['T7INT. ROOM']);
    // The copies of "T7" and of "I" were made one after the other into the restored line: one item.
    const first = (textOf(fragment, 0) as unknown as { _start: { length: number } })._start;
    expect(first.length).toBe(3);
    undo.undo();
    expect(texts(fragment)).toEqual(['INT. ROOM']);

    for (let i = 0; i < 3; i += 1) undo.redo();
    expect(texts(fragment)).toEqual([]);
    for (let i = 0; i < 3; i += 1) undo.undo();
    expect(texts(fragment)).toEqual(['INT. ROOM']);
  });

  type Step =
    | { kind: 'insert'; line: number; at: number; text: string }
    | { kind: 'delete'; line: number; at: number; length: number; text: string }
    | { kind: 'removeLine'; line: number }
    | { kind: 'undo' }
    | { kind: 'redo' };
  const step: fc.Arbitrary<Step> = fc.oneof(
    { weight: 3, arbitrary: fc.record({ kind: fc.constant<'insert'>('insert'), line: fc.nat(), at: fc.nat(), text: fc.constantFrom('a', 'bc', 'DEF') }) },
    { weight: 3, arbitrary: fc.record({ kind: fc.constant<'delete'>('delete'), line: fc.nat(), at: fc.nat(), length: fc.integer({ min: 1, max: 4 }), text: fc.constantFrom('', 'x', 'yz') }) },
    { weight: 2, arbitrary: fc.record({ kind: fc.constant<'removeLine'>('removeLine'), line: fc.nat() }) },
    { weight: 3, arbitrary: fc.record({ kind: fc.constantFrom<'undo' | 'redo'>('undo', 'undo', 'redo') }) },
  );

  it('each undo gives back the lines as they were before the step it takes back, and each redo as they were after it', () => {
    fc.assert(
      fc.property(fc.boolean(), fc.array(step, { minLength: 1, maxLength: 14 }), (writerFirst, steps) => {
        const { fragment, undo } = lines(['INT. ROOM', 'Rain falls.', 'MARA'], writerFirst);
        // What the lines were before each step still to undo, and after each step still to redo.
        const undone: string[][] = [];
        const redone: string[][] = [];
        for (const s of steps) {
          const before = texts(fragment);
          if (s.kind === 'undo' || s.kind === 'redo') {
            const [from, to] = s.kind === 'undo' ? [undone, redone] : [redone, undone];
            if (from.length === 0) continue;
            if (s.kind === 'undo') undo.undo();
            else undo.redo();
            expect([steps, texts(fragment)]).toEqual([steps, from.pop()]);
            to.push(before);
            continue;
          }
          if (fragment.length === 0) continue;
          const line = s.line % fragment.length;
          const text = textOf(fragment, line);
          if (s.kind === 'insert') text.insert(s.at % (text.length + 1), s.text);
          else if (s.kind === 'delete') {
            if (text.length === 0) continue;
            const at = s.at % text.length;
            text.delete(at, Math.min(s.length, text.length - at));
            if (s.text !== '') text.insert(at, s.text);
          } else fragment.delete(line, 1);
          undo.stopCapturing();
          undone.push(before);
          redone.length = 0;
        }
        while (undone.length > 0) {
          undo.undo();
          expect([steps, texts(fragment)]).toEqual([steps, undone.pop()]);
        }
      }),
      { seed: 9421, numRuns: 400 },
    );
  });
});

describe('the patches of the installed packages', () => {
  const folders: string[] = [];
  afterEach(() => {
    for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
  });

  /** A patch folder and a package folder holding `source` as `lib.js` of `pkg` at `version`. */
  function fixture(patch: string, source: string, version = '1.2.3', pkg = 'pkg'): { patches: string; modules: string; file: string } {
    const root = mkdtempSync(join(tmpdir(), 'patches-'));
    folders.push(root);
    const patches = join(root, 'patches');
    const modules = join(root, 'node_modules');
    mkdirSync(patches);
    mkdirSync(join(modules, pkg), { recursive: true });
    writeFileSync(join(modules, pkg, 'package.json'), JSON.stringify({ name: pkg, version }));
    writeFileSync(join(modules, pkg, 'lib.js'), source);
    writeFileSync(join(patches, `${pkg.replace('/', '+')}+1.2.3.patch`), patch);
    return { patches, modules, file: join(modules, pkg, 'lib.js') };
  }
  const patch = ['Why it is patched.', '', '--- a/lib.js', '+++ b/lib.js', '@@ -1,3 +1,3 @@', ' one', '-two', '+TWO', ' three', ''].join('\n');

  it('applies a hunk by its text once, and leaves it applied when run again', () => {
    const { patches, modules, file } = fixture(patch, 'zero\none\ntwo\nthree\n');
    expect(applyAll(patches, modules)).toEqual(['pkg/lib.js']);
    expect(readFileSync(file, 'utf8')).toBe('zero\none\nTWO\nthree\n');
    expect(applyAll(patches, modules)).toEqual([]);
    expect(readFileSync(file, 'utf8')).toBe('zero\none\nTWO\nthree\n');
  });

  it.each([
    ['another version installed', 'one\ntwo\nthree\n', '1.2.4', /pkg 1\.2\.4 is installed, the patch is for 1\.2\.3/],
    ['a hunk found nowhere', 'one\n2\nthree\n', '1.2.3', /hunk 1 not found/],
    ['a hunk found twice', 'one\ntwo\nthree\none\ntwo\nthree\n', '1.2.3', /hunk 1 found 2 times/],
  ])('stops on %s and changes nothing', (_case, source, version, message) => {
    const { patches, modules, file } = fixture(patch, source, version);
    expect(() => applyAll(patches, modules)).toThrow(message);
    expect(readFileSync(file, 'utf8')).toBe(source);
  });

  it('reads a scoped package from its name, and hunks as the text before and after', () => {
    expect(patchTarget('@scope+name+3.0.1.patch')).toEqual({ name: '@scope/name', version: '3.0.1' });
    expect(parsePatch(patch)).toEqual([{ path: 'lib.js', hunks: [{ before: 'one\ntwo\nthree\n', after: 'one\nTWO\nthree\n' }] }]);
    expect(applyHunks('a\none\ntwo\nthree\n', parsePatch(patch)[0]!.hunks, 'lib.js')).toEqual({ text: 'a\none\nTWO\nthree\n', changed: true });
  });

  it('are in place in the installed packages', () => {
    expect(applyAll(undefined, undefined, false)).toEqual([]);
  });
});
