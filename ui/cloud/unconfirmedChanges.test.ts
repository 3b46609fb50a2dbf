import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import * as Y from 'yjs';
import { holdsUnsent, typingPauseMs, UnconfirmedChanges } from './unconfirmedChanges';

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

describe('changes that waited while the role was "read"', () => {
  // Lines as the editor's binding writes them: an element with an id and one text.
  const line = (id: string, words: string) => {
    const element = new Y.XmlElement('action');
    element.setAttribute('id', id);
    element.insert(0, [new Y.XmlText(words)]);
    return element;
  };
  const lines = (doc: Y.Doc) => doc.getXmlFragment('screenplay').toArray() as Y.XmlElement[];
  const textOf = (element: Y.XmlElement) => element.get(0) as Y.XmlText;
  const words = (doc: Y.Doc) => lines(doc).map((element) => textOf(element).toString());

  const memberStep = fc.oneof(
    fc.record({ kind: fc.constant('delete' as const), at: fc.nat(20), count: fc.integer({ min: 1, max: 3 }) }),
    fc.record({ kind: fc.constant('cut' as const), at: fc.nat(20), from: fc.nat(12), count: fc.integer({ min: 1, max: 6 }) }),
    fc.record({ kind: fc.constant('join' as const), at: fc.nat(20) }),
    fc.record({ kind: fc.constant('type' as const), at: fc.nat(20), offset: fc.nat(12) }),
  );
  const ownerStep = fc.record({ at: fc.nat(20), offset: fc.nat(12), newLine: fc.boolean() });

  // How the member's changes came to wait: lowered to "read", cut off (the channel gone, the
  // document's record kept for the next one), or offline; and back the same way.
  const road = fc.constantFrom('lowered', 'cut off', 'offline');

  it('keep every word the other writer typed meanwhile, each once, and both copies agree once sent', () => {
    fc.assert(
      fc.property(fc.array(memberStep, { minLength: 1, maxLength: 6 }), fc.array(ownerStep, { maxLength: 6 }), road, fc.boolean(), (memberSteps, ownerSteps, away, follows) => {
        const service = new Y.Doc();
        service.getXmlFragment('screenplay').insert(0, Array.from({ length: 6 }, (_, at) => line(`l${at}`, `Zeile ${at}.`)));
        const member = new Y.Doc();
        Y.applyUpdate(member, Y.encodeStateAsUpdate(service));
        let changes = UnconfirmedChanges.of(member);
        changes.authorised();
        const fromService = (update: Uint8Array) => Y.applyUpdate(member, update, 'service');
        service.on('update', fromService);

        // The member's changes while it may write, never taken by the service; then the role drops.
        const deletedIds: string[] = [];
        let token = 0;
        for (const step of memberSteps) {
          const all = lines(member);
          if (all.length === 0) break;
          const at = step.at % all.length;
          member.transact(() => {
            if (step.kind === 'delete') {
              const count = Math.min(step.count, all.length - at);
              deletedIds.push(...all.slice(at, at + count).map((element) => element.getAttribute('id')!));
              member.getXmlFragment('screenplay').delete(at, count);
            } else if (step.kind === 'cut') {
              const text = textOf(all[at]!);
              const from = Math.min(step.from, text.length);
              text.delete(from, Math.min(step.count, text.length - from));
            } else if (step.kind === 'join' && at + 1 < all.length) {
              textOf(all[at]!).insert(textOf(all[at]!).length, textOf(all[at + 1]!).toString());
              deletedIds.push(all[at + 1]!.getAttribute('id')!);
              member.getXmlFragment('screenplay').delete(at + 1, 1);
            } else if (step.kind === 'type') {
              const text = textOf(all[at]!);
              // At a line's start or end, so that no word is typed into another.
              text.insert(step.offset % 2 === 0 ? 0 : text.length, ` B${(token += 1)} `);
            }
          });
        }
        if (away === 'lowered') changes.refuse();
        else if (away === 'cut off') changes.release();
        else changes.lost();

        // The owner types meanwhile: into lines (some the member deleted) and new lines.
        const ownerTokens: string[] = [];
        const touched = new Set<string>();
        for (const step of ownerSteps) {
          const all = lines(service);
          const at = step.at % all.length;
          const typed = ` A${ownerTokens.length + 1} `;
          ownerTokens.push(typed.trim());
          if (step.newLine) service.getXmlFragment('screenplay').insert(at, [line(`n${ownerTokens.length}`, typed)]);
          else {
            const text = textOf(all[at]!);
            text.insert(step.offset % 2 === 0 ? 0 : text.length, typed);
            touched.add(all[at]!.getAttribute('id')!);
          }
          // As the channel does after each update of the service: a line given way follows it.
          if (follows) changes.follow(Y.snapshot(service));
        }

        // "write" again: what waited goes out after the lines the owner changed came back.
        if (away === 'cut off') changes = UnconfirmedChanges.of(member);
        if (away !== 'lowered') changes.authorised();
        expect(changes.waits).toBe(true);
        const answer = changes.allow(Y.snapshot(service));
        expect(answer).not.toBe('wait');
        service.off('update', fromService);
        Y.applyUpdate(service, Y.encodeStateAsUpdate(member, Y.encodeStateVector(service)));
        Y.applyUpdate(member, Y.encodeStateAsUpdate(service, Y.encodeStateVector(member)));

        expect(JSON.stringify(lines(member).map((element) => element.toJSON()))).toBe(JSON.stringify(lines(service).map((element) => element.toJSON())));
        const text = words(service).join('\n');
        for (const owned of ownerTokens) expect(text.split(owned + ' ').length - 1, owned).toBe(1);
        for (let typed = 1; typed <= token; typed += 1) expect(text.split(`B${typed} `).length - 1).toBeLessThanOrEqual(1);
        const ids = lines(service).map((element) => element.getAttribute('id'));
        expect(new Set(ids).size).toBe(ids.length);
        // A line the member deleted and the owner left alone stays deleted.
        for (const id of deletedIds) if (!touched.has(id)) expect(ids).not.toContain(id);
        changes.destroy();
      }),
      { seed: 8712, numRuns: 300 },
    );
  });
});

describe('a refusal while a word is typed', () => {
  // Keys as the editor types them, one transaction each, into a line the service holds.
  it.each([
    ['in the middle of a word', ' Hal', 0, 'Nebel. '],
    ['right after a space', ' Hallo ', 0, 'Nebel. Hallo '],
    ['right after a sign', ' Hallo.', 0, 'Nebel. Hallo.'],
    ['after a word of its own, in the middle of the next', ' Wind we', 0, 'Nebel. Wind '],
    ['a while after the last key', ' Hal', typingPauseMs + 1, 'Nebel. Hal'],
  ])('%s: "%s", refused %i ms after the last key, leaves "%s"', async (_name, keys, pause, left) => {
    let clock = 1000;
    const service = new Y.Doc();
    const line = new Y.XmlText('Nebel.');
    service.getXmlFragment('screenplay').insert(0, [line]);
    const member = new Y.Doc();
    Y.applyUpdate(member, Y.encodeStateAsUpdate(service));
    const changes = new UnconfirmedChanges(member, () => clock);
    const text = member.getXmlFragment('screenplay').get(0) as Y.XmlText;
    for (const key of keys) {
      text.insert(text.length, key);
      clock += 90;
    }
    clock += pause;
    changes.refuse();
    // Keys after the refusal are taken back.
    text.insert(text.length, 'lo');
    await Promise.resolve();
    expect(text.toString()).toBe(left);
    // Made "write" again, what waited goes whole.
    expect(changes.allow(Y.snapshot(service))).toEqual({ sync: true, restored: 0 });
    Y.applyUpdate(service, Y.encodeStateAsUpdate(member, Y.encodeStateVector(service)));
    expect(line.toString()).toBe(left);
    changes.destroy();
  });
});

describe('taking back what the role refuses', () => {
  it.each([
    ['a key', (text: Y.XmlText) => text.insert(text.length, 'x')],
    ['a change that shows nothing (typed and removed at once)', (text: Y.XmlText) => text.doc!.transact(() => (text.insert(0, 'x'), text.delete(0, 1)))],
    ['a format set to what it was', (text: Y.XmlText) => text.format(0, 1, { bold: null })],
  ])('%s after the refusal goes, and what waited stays', async (_name, change) => {
    const member = new Y.Doc();
    const text = new Y.XmlText('Nebel.');
    member.getXmlFragment('screenplay').insert(0, [text]);
    const changes = new UnconfirmedChanges(member, () => 0);
    member.transact(() => text.insert(text.length, ' Hallo '), 'editor');
    changes.refuse();
    change(text);
    await Promise.resolve();
    expect(text.toString()).toBe('Nebel. Hallo ');
    changes.destroy();
  });
});
