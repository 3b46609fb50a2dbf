/**
 * The free texts of a project (exposé, treatment, series bible, notes, other documents) in the
 * map "texts" of its shared document: text id → map with `name`, `kind`, `created` and `body`,
 * the rich text as an XML fragment that the editor binds to.
 */
import * as Y from 'yjs';

export const textsMapName = 'texts';
export const textKinds = ['expose', 'treatment', 'bible', 'notes', 'other'] as const;
export type TextKind = (typeof textKinds)[number];
export const textLimits = { name: 200, created: 40, texts: 200 } as const;

export type TextEntry = { id: string; name: string; kind: TextKind; created: string };

export const readKind = (value: unknown): TextKind =>
  typeof value === 'string' && (textKinds as readonly string[]).includes(value) ? (value as TextKind) : 'other';
const textOf = (value: unknown, max: number) => (typeof value === 'string' ? value.slice(0, max) : '');

/** Every text, sorted by creation time, then id; bodies are left out. */
export function readTexts(doc: Y.Doc): TextEntry[] {
  const list: TextEntry[] = [];
  doc.getMap<unknown>(textsMapName).forEach((value, id) => {
    if (!(value instanceof Y.Map)) return;
    const map = value as Y.Map<unknown>;
    list.push({ id, name: textOf(map.get('name'), textLimits.name), kind: readKind(map.get('kind')), created: textOf(map.get('created'), textLimits.created) });
  });
  return list.sort((a, b) => (a.created < b.created ? -1 : a.created > b.created ? 1 : a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

/** Reports changes of the map and of the entries' fields, not those inside a body. */
export function observeTexts(doc: Y.Doc, listener: () => void): () => void {
  const map = doc.getMap<unknown>(textsMapName);
  const observer = (events: Y.YEvent<Y.AbstractType<unknown>>[]) => {
    if (events.some((event) => event.target === map || (event.target instanceof Y.Map && event.target.parent === map))) listener();
  };
  map.observeDeep(observer);
  return () => map.unobserveDeep(observer);
}

function textMap(doc: Y.Doc, id: string): Y.Map<unknown> | null {
  const value = doc.getMap<unknown>(textsMapName).get(id);
  return value instanceof Y.Map ? (value as Y.Map<unknown>) : null;
}

/** False when there are 200 texts already or the id exists. */
export function addText(doc: Y.Doc, id: string, name: string, kind: TextKind, created: string): boolean {
  const texts = doc.getMap<unknown>(textsMapName);
  if (texts.has(id) || texts.size >= textLimits.texts) return false;
  doc.transact(() => {
    const map = new Y.Map<unknown>();
    map.set('name', name.slice(0, textLimits.name));
    map.set('kind', readKind(kind));
    map.set('created', created);
    map.set('body', new Y.XmlFragment());
    texts.set(id, map);
  });
  return true;
}

export function updateText(doc: Y.Doc, id: string, change: { name?: string; kind?: TextKind }): void {
  const map = textMap(doc, id);
  if (!map) return;
  doc.transact(() => {
    if (change.name !== undefined) {
      const name = change.name.slice(0, textLimits.name);
      if (map.get('name') !== name) map.set('name', name);
    }
    if (change.kind !== undefined && map.get('kind') !== change.kind) map.set('kind', readKind(change.kind));
  });
}

export function deleteText(doc: Y.Doc, id: string): void {
  const texts = doc.getMap<unknown>(textsMapName);
  if (texts.has(id)) doc.transact(() => texts.delete(id));
}

/** The body of a text; an entry without one gets an empty body first. */
export function textBody(doc: Y.Doc, id: string): Y.XmlFragment | null {
  const map = textMap(doc, id);
  if (!map) return null;
  const body = map.get('body');
  if (body instanceof Y.XmlFragment) return body;
  const created = new Y.XmlFragment();
  doc.transact(() => map.set('body', created));
  return created;
}

/** The name of a new text: the kind's label, numbered from 2 when texts of that kind exist. */
export function newTextName(texts: readonly TextEntry[], kind: TextKind, label: string): string {
  const count = texts.filter((text) => text.kind === kind).length;
  return count === 0 ? label : `${label} ${count + 1}`;
}
