// The hostile updates a write member's raw client sends into an open script (the fragment
// "screenplay" of its shared document), shared by the browser and the desktop window's tests:
// [what it is, the marker text the page shows, the write]. Every marker is capital letters and
// a digit. `flood` holds the large updates, sent after the others: each appends its elements at
// the end of the script, the marker in the first of them, next to the caret at the script's end.
import * as Y from '../testing/fake-service/node_modules/yjs/dist/yjs.mjs';

/** Nests `depth` elements of `name` in `parent`, one transaction each, with `text` innermost. */
function nest(parent, name, depth, text) {
  let at = parent;
  for (let level = 0; level < depth; level += 1) {
    at.insert(0, [new Y.XmlElement(name)]);
    at = at.get(0);
  }
  at.insert(0, [new Y.XmlText(text)]);
}

const element = (name, attributes, children) => {
  const made = new Y.XmlElement(name);
  for (const [key, value] of Object.entries(attributes)) made.setAttribute(key, value);
  made.insert(0, children);
  return made;
};

/** What a write member's raw client sends into the open script, each marked with a text the page shows. */
export const hostile = [
  ['an action inside an action', 'INNER1', (f) => f.insert(1, [element('action', {}, [element('action', {}, [new Y.XmlText('INNER1')])])])],
  ['actions nested 1,001 deep', 'DEEP2', (f) => (f.insert(1, [new Y.XmlElement('action')]), nest(f.get(1), 'action', 1000, 'DEEP2'))],
  ['text straight in the fragment', 'LOOSE3', (f) => f.insert(1, [new Y.XmlText('LOOSE3')])],
  ['attributes of the wrong type', 'ODD4', (f) => f.insert(1, [element('scene_heading', { revised: 'x', scene: 5, id: 42 }, [new Y.XmlText('ODD4')])])],
  ['an unknown element holding a page break', 'ALIEN5', (f) => f.insert(1, [element('storyCard', {}, [new Y.XmlText('ALIEN5'), element('page_break', {}, [])])])],
  ['raw values straight in the fragment', 'RAW7', (f) => f.insert(1, ['raw', 7, { embed: true }, element('action', {}, [new Y.XmlText('RAW7')])])],
  ['a 5 MB paragraph', 'HUGE6', (f) => f.insert(1, [element('action', { id: 'huge-paragraph' }, [new Y.XmlText(`HUGE6 ${'Wort '.repeat(1_000_000)}`)])])],
];

/** `count` actions of a few words each, the first one starting with `marker`. */
const actions = (count, marker) =>
  Array.from({ length: count }, (_, i) => element('action', {}, [new Y.XmlText(`${i === 0 ? `${marker} ` : ''}Peer line ${i + 1} of ${count}.`)]));

/** `count` elements of the shapes `hostile` sends one at a time, in turn, the first one starting with `marker`. */
const malformed = (count, marker) =>
  Array.from({ length: count }, (_, i) => {
    const text = new Y.XmlText(`${i === 0 ? `${marker} ` : ''}Odd line ${i + 1} of ${count}.`);
    if (i % 3 === 0) return element('storyCard', {}, [text]);
    if (i % 3 === 1) return element('scene_heading', { revised: 'x', scene: 5, id: 42 }, [text]);
    return element('action', {}, [element('action', {}, [text])]);
  });

/** A write member's large updates into the open script, as `hostile`'s rows. */
export const flood = [
  ['1,000 small elements in one update', 'MANY1', (f) => f.insert(f.length, actions(1000, 'MANY1'))],
  ['10,000 small elements in one update', 'FLOOD2', (f) => f.insert(f.length, actions(10_000, 'FLOOD2'))],
  ['1,000 malformed elements in one update', 'MIXED3', (f) => f.insert(f.length, malformed(1000, 'MIXED3'))],
];
