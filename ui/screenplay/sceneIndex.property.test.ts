import { describe, expect, it } from 'vitest';
import type { ScriptElement, ScriptFormat } from './contentSchema';
import { buildIndex, buildIndexRun, elementView, measureElement, scriptContext, type ElementView, type IndexEntry, type IndexRun, type ScriptContext } from './sceneIndex';
import { script } from './testing/scripts';
import { random } from './testing/random';

const words = ['rain', 'night', 'door', 'the', 'station', 'slowly', 'lights', 'she', 'runs', 'away', 'INT.', 'EXT.', '-', 'DAY'];
const names = ['ANNA', 'NOAH', 'MIA', 'LEO', 'Anna', 'NOAH (V.O.)', 'MIA ^', 'LEO ^'];

const typesOf: Record<'screenplay' | 'av' | 'comic', ScriptElement['type'][]> = {
  screenplay: ['scene_heading', 'action', 'action', 'character', 'dialogue', 'dialogue', 'parenthetical', 'lyrics', 'transition', 'shot', 'section', 'choice', 'note', 'page_break', 'centered'],
  av: ['scene_heading', 'shot', 'action', 'character', 'dialogue', 'sound', 'music', 'section'],
  comic: ['page', 'panel', 'action', 'character', 'dialogue', 'section'],
};

let counter = 0;
function element(next: () => number, format: keyof typeof typesOf): ScriptElement {
  const int = (max: number) => Math.floor(next() * (max + 1));
  const list = typesOf[format];
  const type = list[int(list.length - 1)]!;
  counter += 1;
  const id = `x${counter}`;
  if (type === 'page_break') return { id, type };
  const text =
    type === 'character'
      ? names[int(names.length - 1)]!
      : Array.from({ length: int(next() < 0.1 ? 120 : 14) }, () => words[int(words.length - 1)]!).join(' ');
  const extra: Record<string, unknown> = {};
  if (type === 'scene_heading' && next() < 0.3) extra.scene = { ...(next() < 0.4 ? { omitted: true } : {}), ...(next() < 0.5 ? { lockedNumber: `${1 + int(40)}A` } : {}) };
  if (type === 'section') extra.level = 1 + int(2);
  if (type === 'choice' && next() < 0.5) extra.target = `t${int(5)}`;
  if (type === 'character' && next() < 0.2) extra.dual = true;
  if (next() < 0.03) extra.pageStart = { page: 2 + int(30), line: int(3) };
  const tagged = next() < 0.15 ? [{ text, tags: [`tag${int(4)}`] }] : [{ text }];
  return { id, type, content: text === '' ? [] : tagged, ...extra } as ScriptElement;
}

function entryOf(item: ScriptElement, context: ScriptContext): IndexEntry {
  const view = elementView(item);
  return { view, metrics: measureElement(view, context) };
}

/** Edits as the editor's entries see them: changed entries are new objects, the others stay. */
function edit(next: () => number, entries: IndexEntry[], format: keyof typeof typesOf, context: ScriptContext): IndexEntry[] {
  const int = (max: number) => Math.floor(next() * (max + 1));
  const result = [...entries];
  // The start of a script decides what counts as prologue and whether anything printed before.
  const at = next() < 0.3 ? int(Math.min(4, result.length - 1)) : int(Math.max(0, result.length - 1));
  const kind = next();
  const fresh = () => entryOf(element(next, format), context);
  if (kind < 0.4 && result.length > 0) result[at] = fresh();
  else if (kind < 0.6) result.splice(at, 0, ...Array.from({ length: 1 + int(3) }, fresh));
  else if (kind < 0.8 && result.length > 1) result.splice(at, 1 + int(Math.min(3, result.length - at - 1)));
  else if (result.length > 4) {
    // a cut and paste of a few elements elsewhere
    const cut = result.splice(at, 1 + int(4));
    result.splice(int(result.length), 0, ...cut);
  }
  return result;
}

describe('the index built on after edits', () => {
  it.each<[ScriptFormat, keyof typeof typesOf]>([
    ['screenplay', 'screenplay'],
    ['av', 'av'],
    ['comic', 'comic'],
  ])('equals the index from scratch after every edit of a chain (%s)', (scriptFormat, format) => {
    let segments = 0;
    let summarized = 0;
    for (let seed = 1; seed <= 40; seed++) {
      const next = random(seed * 7349 + format.length);
      const context = scriptContext(script([], { format: scriptFormat, language: seed % 2 === 0 ? 'de' : 'en' }));
      const opening: ScriptElement[] = Array.from({ length: Math.floor(next() * 4) }, (_, i) =>
        i % 2 === 0 ? { id: `n${seed}.${i}`, type: 'note', content: [{ text: 'a note' }] } : { id: `s${seed}.${i}`, type: 'section', level: 1, content: [{ text: 'Act' }] },
      );
      let entries = [...opening.map((item) => entryOf(item, context)), ...Array.from({ length: 20 + Math.floor(next() * 200) }, () => entryOf(element(next, format), context))];
      let run: IndexRun = buildIndexRun(entries, context);
      for (let step = 0; step < 12; step++) {
        entries = edit(next, entries, format, context);
        run = buildIndexRun(entries, context, run);
        try {
          expect(run.index).toEqual(buildIndex(entries, context));
        } catch (error) {
          throw new Error(`seed ${seed}, edit ${step}: ${(error as Error).message}`, { cause: error });
        }
        segments += run.segments.length;
        summarized += run.summarized;
      }
    }
    // Most segments come from the build before.
    expect(summarized).toBeLessThan(segments * 0.3);
  });

  it.each<[ScriptFormat, keyof typeof typesOf]>([
    ['screenplay', 'screenplay'],
    ['av', 'av'],
    ['comic', 'comic'],
  ])('equals the index from scratch after edits inside elements, as typing makes them (%s)', (scriptFormat, format) => {
    let inside = 0;
    let alone = 0;
    for (let seed = 1; seed <= 30; seed++) {
      const next = random(seed * 911 + format.length);
      const int = (max: number) => Math.floor(next() * (max + 1));
      const context = scriptContext(script([], { format: scriptFormat, language: seed % 2 === 0 ? 'de' : 'en' }));
      // A start of notes, and edits there, decide whether anything printed before a segment.
      const opening: ScriptElement[] = Array.from({ length: int(3) }, (_, i) => ({ id: `n${seed}.${i}`, type: 'note', content: [{ text: 'a note' }] }));
      let entries = [...opening.map((item) => entryOf(item, context)), ...Array.from({ length: 20 + int(200) }, () => entryOf(element(next, format), context))];
      let run: IndexRun = buildIndexRun(entries, context);
      for (let step = 0; step < 25; step++) {
        const at = next() < 0.3 ? int(Math.min(4, entries.length - 1)) : int(entries.length - 1);
        const { view } = entries[at]!;
        const kind = next();
        let changed: ElementView;
        if (kind < 0.6) {
          // typed or deleted text, sometimes whole lines of it, sometimes a dual caret
          const text = next() < 0.5 ? `${view.text}${' word'.repeat(1 + int(next() < 0.2 ? 60 : 3))}` : view.text.slice(0, int(view.text.length));
          changed = { ...view, text: view.type === 'character' && next() < 0.3 ? `${text} ^` : text };
        } else if (kind < 0.7) changed = { ...view, dual: !view.dual };
        else if (kind < 0.8) changed = { ...view, sceneMeta: view.sceneMeta?.omitted === true ? undefined : { omitted: true } };
        else if (kind < 0.9) changed = { ...view, type: next() < 0.3 ? 'note' : typesOf[format][int(typesOf[format].length - 1)]! };
        else changed = { ...view, tags: [`tag${int(3)}`], pageStart: next() < 0.5 ? { page: 2 + int(20), line: 0 } : undefined };
        const entry = { view: changed, metrics: measureElement(changed, context) };
        const way = next();
        if (way < 0.3) {
          // As the editor's builder does: the new entry written into the last build's own list.
          const was = entries[at]!;
          entries[at] = entry;
          run = buildIndexRun(entries, context, run, { index: at, was });
        } else {
          entries = [...entries];
          entries[at] = entry;
          // now and then two neighbours at once, as a paste over a line break makes
          if (next() < 0.15 && at + 1 < entries.length) entries[at + 1] = { view: { ...entries[at + 1]!.view }, metrics: entries[at + 1]!.metrics };
          // The one entry changed named, or found by comparison.
          const one = entries.every((item, i) => i === at || item === run.entries[i]);
          run = buildIndexRun(entries, context, run, one && way < 0.6 ? { index: at } : undefined);
        }
        try {
          const fresh = buildIndexRun(entries, context);
          expect(run.index).toEqual(fresh.index);
          // What the next build takes over must be what a fresh build summarizes.
          expect(run.segments).toEqual(fresh.segments);
        } catch (error) {
          throw new Error(`seed ${seed}, edit ${step}: ${(error as Error).message}`, { cause: error });
        }
        if (changed.type === view.type && kind < 0.6) {
          inside += 1;
          if (run.summarized <= 1) alone += 1;
        }
      }
    }
    // Text typed into an element is summarized in its own segment alone.
    expect(alone).toBeGreaterThan(inside * 0.9);
  });

  it('starts anew for another context', () => {
    const next = random(5);
    const context = scriptContext(script([]));
    const entries = Array.from({ length: 80 }, () => entryOf(element(next, 'screenplay'), context));
    const run = buildIndexRun(entries, context);
    const other = scriptContext(script([], { profile: 'screenplay-a4' }));
    const again = buildIndexRun(entries, other, run);
    expect(again.summarized).toBe(again.segments.length);
    expect(again.index).toEqual(buildIndex(entries, other));
  });
});
